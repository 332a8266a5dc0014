// The process sampler over the scripted process table and the fake clock: total and
// per-process CPU, the path cache, the own tree, and which programs come back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/text.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/fake_processes.hpp"
#include "fakes/fake_runner.hpp"
#include "fakes/processes_cases.hpp"
#include "monitor/procs.hpp"
#include "monitor/vigia.hpp"

namespace raz::monitor {
namespace {

using fakes::FakeProcesses;
// The fake clock and the table count in milliseconds, so 10 * kMin is ten minutes.
constexpr std::int64_t kMin = 60'000;

class FakeProcessesBehaviour : public ::testing::TestWithParam<testing::ProcessesCase> {};

// Hands the shared cases a FakeProcesses through callbacks. The callbacks hold references to
// locals, so run must finish with them before this body returns. The same pathOf builds the path
// given to start and the path the cases expect, which keeps the two from drifting apart.
TEST_P(FakeProcessesBehaviour, Holds) {
    FakeProcesses table;
    auto pathOf = [](const std::string& name) { return "D:\\Raz\\" + name; };
    testing::ProcessesUnderTest t{
        table,
        [&](const std::string& name, bool busy) {
            const auto pid = table.start(name, pathOf(name));
            table.edit(pid, [&](FakeProcesses::Proc& p) { p.busy = busy; });
            return pid;
        },
        [&](std::uint32_t pid) { table.end(pid); }, [&](std::int64_t ms) { table.pass(ms); },
        pathOf};
    GetParam().run(t);
}

INSTANTIATE_TEST_SUITE_P(Table, FakeProcessesBehaviour,
                         ::testing::ValuesIn(testing::processesCases()),
                         testing::processesCaseName);

class VigiaTest : public ::testing::Test {
  protected:
    // Declaration order matters here: vigia is built from table and clock, and resident needs the
    // PID that explorer got, so none of these can move above what it uses.
    FakeProcesses table;
    fakes::FakeClock clock;
    Vigia vigia{table, clock, prefixoWindows("C:\\Windows")};
    const std::uint32_t explorer = table.start("explorer.exe", "C:\\Windows\\explorer.exe", 4);
    // A tracked program that keeps running (returns count without one too: see
    // TheOnlyFollowedProgramComesBackAndAnEmptyPictureBringsNobodyBack).
    const std::uint32_t resident = table.start("Residente.exe", "D:\\Residente.exe", explorer);

    // Time passes on the clock and in the table, then one sample.
    void after(std::int64_t ms, bool full = true) {
        // The clock and the table are separate fakes and both must move. The clock dates
        // departures and returns, while the table adds up processor time; advancing only one would
        // skew the CPU shares. The sample comes last so that it sees the whole interval.
        clock.advance(ms);
        table.pass(ms);
        vigia.amostra(full);
    }
    std::uint32_t jogo(const std::string& name = "Jogo.exe") {
        return table.start(name, "D:\\Jogos\\" + name, explorer);
    }
    // Finds a PID in a fresh picture, or gives null when it is absent. The picture is kept in
    // foto_ because the pointer leads into its vector; the next call replaces that vector, so use
    // the result before calling again.
    const ProcInfo* proc(std::uint32_t pid) {
        foto_ = vigia.foto();
        for (const auto& p : foto_.procs)
            if (p.PID == pid) return &p;
        return nullptr;
    }
    std::map<std::string, Volta> voltas() { return vigia.foto().voltas; }

    Picture foto_;
};

TEST_F(VigiaTest, FirstSampleRecordsNoReturnAndTheSecondGivesTheFirstTotal) {
    const auto busy = jogo();
    table.edit(busy, [](auto& p) { p.busy = true; });
    vigia.amostra(true);
    // CPU is a difference between two samples, so the first one has nothing to compare with and
    // reports zero even for a busy process.
    EXPECT_EQ(vigia.foto().cpuTotal, 0);
    EXPECT_EQ(proc(busy)->CPU, 0);
    EXPECT_TRUE(voltas().empty());
    after(3000);
    // One core of four.
    EXPECT_DOUBLE_EQ(vigia.foto().cpuTotal, 25);
    EXPECT_DOUBLE_EQ(proc(busy)->CPU, 25);
    EXPECT_EQ(proc(busy)->MemMB, 64);
    EXPECT_EQ(proc(busy)->Path, "D:\\Jogos\\Jogo.exe");
    // An interval without system time keeps the last total.
    vigia.amostra(true);
    EXPECT_DOUBLE_EQ(vigia.foto().cpuTotal, 25);
}

// The limit runs from the sample that noticed the program missing, not from the last one that saw
// it. In "just under 15" the program is back 899,000 ms after that sample but 902,000 ms after it
// was last seen, and still counts. At exactly 900,000 ms it no longer does.
TEST_F(VigiaTest, AReturnIsAReappearanceWithinFifteenMinutesOfGoing) {
    struct Case {
        const char* name;
        std::int64_t away;
        bool parentAlive;
        int count;
    } cases[] = {
        {"10 minutes", 10 * kMin, true, 1},   {"just under 15", 15 * kMin - 1000, true, 1},
        {"parent gone", 10 * kMin, false, 1}, {"15 minutes", 15 * kMin, true, 0},
        {"20 minutes", 20 * kMin, true, 0},
    };
    // Each case gets its own table, clock and sampler, since a return recorded in one case would
    // otherwise show up in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcesses t;
        fakes::FakeClock clk;
        Vigia v{t, clk, prefixoWindows("C:\\Windows")};
        const auto launcher = t.start("Launcher.exe", "D:\\L\\Launcher.exe", 4);
        auto pid = t.start("Jogo.exe", "D:\\Jogos\\Jogo.exe", launcher);
        v.amostra(true);
        t.end(pid);
        clk.advance(3000);
        // This sample must come before the long wait: it is the one that notes the departure and
        // starts the fifteen minutes. A slow sample is enough, because departures need no CPU
        // figures.
        v.amostra(false);
        if (!c.parentAlive) t.end(launcher);
        clk.advance(c.away);
        // Same name, another folder: returns are matched by name, and the record takes the path of
        // the new process. The launcher's PID is still given as parent when it has ended, which is
        // how the expected parent name becomes empty.
        t.start("Jogo.exe", "E:\\Outro\\Jogo.exe", launcher);
        v.amostra(false);
        const auto vs = v.foto().voltas;
        if (c.count == 0) {
            EXPECT_TRUE(vs.empty());
            continue;
        }
        ASSERT_EQ(vs.size(), 1u);
        const Volta& got = vs.at("jogo.exe");
        EXPECT_EQ(got, (Volta{"Jogo.exe", "E:\\Outro\\Jogo.exe", 1, clk.nowUnix(),
                              c.parentAlive ? "Launcher.exe" : "", false, true, 1}));
    }
}

// The three spellings differ only in case and share one lower-case key. Two processes found by the
// same sample raise Count once and Instances to 2. As they end, Instances falls to 1 and then 0,
// Running turns false only at 0, and Count stays as it was.
TEST_F(VigiaTest, SeveralProcessesOfOneNameCountAsOneReturn) {
    const auto first = jogo("Chrome_Like.exe");
    vigia.amostra(true);
    table.end(first);
    after(3000);
    const auto a = jogo("chrome_like.exe");
    const auto b = jogo("CHROME_LIKE.EXE");
    after(kMin);
    auto v = voltas().at("chrome_like.exe");
    EXPECT_EQ(v.Count, 1);
    EXPECT_EQ(v.Instances, 2);
    EXPECT_EQ(v.Name, "chrome_like.exe");  // as seen at its first return
    table.end(a);
    after(3000);
    v = voltas().at("chrome_like.exe");
    EXPECT_EQ(v.Instances, 1);
    EXPECT_TRUE(v.Running);
    table.end(b);
    after(3000);
    v = voltas().at("chrome_like.exe");
    EXPECT_EQ(v.Instances, 0);
    EXPECT_FALSE(v.Running);
    EXPECT_EQ(v.Count, 1);
}

// Two separate windows are at work: fifteen minutes from going for a return to count, thirty from
// the close for it to be the user's. The last returns come ten minutes after going, so they count,
// but about 35 minutes after the close. Discord is therefore not by the user, while Steam keeps
// the flag from its first return.
TEST_F(VigiaTest, ByUserWithinThirtyMinutesOfTheCloseAndNeverReset) {
    auto a = jogo("Steam.exe");
    const auto c = jogo("Discord.exe");
    vigia.amostra(true);
    // The user closes both through us at t0; only Steam actually ends then.
    vigia.marcarFechado("STEAM.exe");
    vigia.marcarFechado("discord.exe");
    table.end(a);
    after(3000);
    a = jogo("Steam.exe");
    after(10 * kMin);  // t0 + 10 min
    EXPECT_TRUE(voltas().at("steam.exe").ByUser);

    table.end(a);
    table.end(c);
    after(15 * kMin);  // t0 + 25 min: both gone
    jogo("Steam.exe");
    jogo("Discord.exe");
    after(10 * kMin);  // t0 + 35 min: both back, neither by the user's close any more
    const auto vs = voltas();
    EXPECT_EQ(vs.at("steam.exe").Count, 2);
    EXPECT_TRUE(vs.at("steam.exe").ByUser);
    EXPECT_EQ(vs.at("discord.exe").Count, 1);
    EXPECT_FALSE(vs.at("discord.exe").ByUser);
}

// A failed snapshot publishes an empty process list. If that list also became the basis for
// comparison, every program would look gone and then returned in the next good sample.
TEST_F(VigiaTest, AfterAFailedSnapshotTheProgramsSeenAgainAreNoReturns) {
    auto pid = jogo();
    vigia.amostra(true);
    table.failSnapshots(1);
    after(3000);
    EXPECT_TRUE(vigia.foto().procs.empty());
    after(3000);
    EXPECT_TRUE(voltas().empty());
    // Tracking goes on from the good picture.
    table.end(pid);
    after(3000);
    pid = jogo();
    after(3000);
    EXPECT_EQ(voltas().at("jogo.exe").Count, 1);
}

// A quiet PC: the program the player closed is the only one followed. Its return counts; an
// empty picture (a failed snapshot) in between is no news, so the next good one brings nobody
// back and the return that follows it still counts once.
TEST(Vigia, TheOnlyFollowedProgramComesBackAndAnEmptyPictureBringsNobodyBack) {
    // Every step, whatever its word, ends with three seconds passing and one sample. "end",
    // "start" and "empty" first change the table; "sample" changes nothing.
    struct Case {
        const char* name;
        std::vector<const char*> steps;  // "end", "start", "empty", "sample"
        int returns;
    } cases[] = {
        {"closed and started again", {"end", "sample", "start", "sample"}, 1},
        {"an empty picture between two full ones", {"empty", "sample"}, 0},
        {"two empty pictures", {"empty", "empty", "sample", "sample"}, 0},
        {"empty while it was away", {"end", "sample", "empty", "start", "sample"}, 1},
        {"empty while it was back", {"end", "sample", "start", "empty", "sample"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcesses t;
        fakes::FakeClock clk;
        Vigia v{t, clk, prefixoWindows("C:\\Windows")};
        const auto explorer = t.start("explorer.exe", "C:\\Windows\\explorer.exe", 4);
        auto pid = t.start("Jogo.exe", "D:\\Jogos\\Jogo.exe", explorer);
        v.amostra(true);
        // Each step becomes a std::string so that the comparisons below look at the text and not
        // at the pointers.
        for (const std::string step : c.steps) {
            if (step == "end") t.end(pid);
            if (step == "start") pid = t.start("Jogo.exe", "D:\\Jogos\\Jogo.exe", explorer);
            if (step == "empty") t.failSnapshots(1);
            clk.advance(3000);
            // Steps that change something take a full sample and plain "sample" steps a slow one,
            // so the counting is tried with both kinds.
            v.amostra(step != "sample");
        }
        const auto vs = v.foto().voltas;
        // With no return there is no entry at all, and at would throw, hence the check with
        // contains.
        EXPECT_EQ(vs.contains("jogo.exe") ? vs.at("jogo.exe").Count : 0, c.returns);
        EXPECT_EQ(vs.size(), c.returns ? 1u : 0u);
    }
}

// A sample that throws (a failed allocation) is noted and the sampler goes on.
TEST_F(VigiaTest, TheThreadNotesASampleThatThrowsAndGoesOn) {
    const auto pid = jogo();
    // The first two samples throw and the third succeeds. The loop samples before it waits, so
    // ending at the third wait leaves exactly one good picture to check.
    table.throwSnapshots(2);
    ::testing::internal::CaptureStderr();
    int waits = 0;
    vigia.rodarVigia([&](std::int64_t ms) {
        clock.advance(ms);
        return ++waits < 3;
    });
    const std::string noted = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(waits, 3);
    EXPECT_NE(noted.find("amostra de processos: sem memória para a lista de processos"),
              std::string::npos)
        << noted;
    EXPECT_NE(proc(pid), nullptr);  // the third sample saw it
}

// CPU history belongs to a process, not to its number. The newcomer takes the old PID between two
// samples, so no sample ever saw the number free. Taking the difference from the old process's
// time would give a huge share; it must read 0 first, and 25 once it has an interval of its own.
TEST_F(VigiaTest, AReusedPidStartsWithoutCpu) {
    const auto pid = jogo();
    table.edit(pid, [](auto& p) { p.busy = true; });
    vigia.amostra(true);
    after(3000);
    EXPECT_DOUBLE_EQ(proc(pid)->CPU, 25);
    table.end(pid);
    table.start("Outro.exe", "D:\\Outro.exe", explorer, pid);
    table.edit(pid, [](auto& p) {
        p.busy = true;
        p.cpu = 1'000'000'000;  // far more than the old process had used
    });
    after(3000);
    EXPECT_EQ(proc(pid)->CPU, 0);
    EXPECT_EQ(proc(pid)->Path, "D:\\Outro.exe");
    after(3000);
    EXPECT_DOUBLE_EQ(proc(pid)->CPU, 25);
    // A slow sample measures nothing for a process whose path is known.
    after(3000, false);
    // The zeros mean not measured, not idle: the process is still busy. Only the path survives a
    // slow sample, from the cache.
    EXPECT_EQ(proc(pid)->CPU, 0);
    EXPECT_EQ(proc(pid)->MemMB, 0);
    EXPECT_EQ(proc(pid)->Path, "D:\\Outro.exe");
}

// Each kind has one reason of its own to be left out: a path under Windows in another case, a
// system name outside that folder, a child and a grandchild of our process, no path, and a process
// that cannot be opened. The game is the control: it leaves and returns in the same samples, so
// its count shows that the timing was right.
TEST_F(VigiaTest, WindowsSystemOwnAndPathlessProcessesAreNeverTracked) {
    struct Untracked {
        std::string name, path;
        std::uint32_t parent;
        bool opens;
    };
    const std::uint32_t self = FakeProcesses::kSelf;
    // This window stays open throughout, so Neto.exe is linked to our process through it in both
    // rounds.
    const auto window = table.start("Janela.exe", "D:\\Janela\\Janela.exe", self);
    const Untracked kinds[] = {
        {"notepad.exe", "c:\\WINDOWS\\System32\\notepad.exe", explorer, true},
        {"svchost.exe", "D:\\Falso\\svchost.exe", explorer, true},
        {"Filho.exe", "D:\\Filho.exe", self, true},
        {"Neto.exe", "D:\\Neto.exe", window, true},
        {"SemCaminho.exe", "", explorer, true},
        {"Negado.exe", "D:\\Negado.exe", explorer, false},
    };
    std::vector<std::uint32_t> pids;
    auto startAll = [&] {
        pids.clear();
        for (const auto& k : kinds) {
            pids.push_back(table.start(k.name, k.path, k.parent));
            table.edit(pids.back(), [&](auto& p) { p.opens = k.opens; });
        }
        pids.push_back(jogo());
    };
    startAll();
    vigia.amostra(true);
    const auto tree = vigia.foto().ownTree;
    // Indexes 2 and 3 are Filho.exe and Neto.exe, so a reordering of kinds must be followed here.
    EXPECT_EQ(tree, (std::set<std::uint32_t>{self, window, pids[2], pids[3]}));
    for (auto pid : pids) table.end(pid);
    after(3000);
    startAll();
    after(kMin);
    const auto vs = voltas();
    ASSERT_EQ(vs.size(), 1u);  // only the game
    EXPECT_TRUE(vs.contains("jogo.exe"));
}

TEST_F(VigiaTest, SlowSamplesOpenOnlyProcessesWhosePathIsUnknown) {
    const auto known = jogo();
    const auto pathless = table.start("SemCaminho.exe", "", explorer);
    const auto denied = jogo("Negado.exe");
    table.edit(denied, [](auto& p) { p.opens = false; });
    vigia.amostra(true);
    using Opened = std::map<std::uint32_t, int>;
    // takeOpened hands over the counts since the previous call and starts again, so each check
    // sees only the samples taken in between.
    EXPECT_EQ(table.takeOpened(),
              (Opened{{explorer, 1}, {resident, 1}, {known, 1}, {pathless, 1}, {denied, 1}}));
    after(3000, false);
    EXPECT_EQ(table.takeOpened(), (Opened{{pathless, 1}, {denied, 1}}));
    after(1500, true);
    EXPECT_EQ(table.takeOpened().size(), 5u);
    // The cache forgets a PID once it is gone: its next owner is looked up.
    table.end(known);
    after(3000, false);
    // Throws away the counts of the sample that saw the PID gone, so that the check below covers
    // only the sample after the new owner started.
    table.takeOpened();
    table.start("Novo.exe", "D:\\Novo.exe", explorer, known);
    after(3000, false);
    EXPECT_EQ(table.takeOpened(), (Opened{{known, 1}, {pathless, 1}, {denied, 1}}));
    EXPECT_EQ(proc(known)->Path, "D:\\Novo.exe");
}

// The request arrives in the second wait, at 3,000 ms, before the clock moves, so fast sampling
// lasts until 18,000 ms. Samples fall at 6,000, 7,500 and so on to 16,500: eight of them, each
// followed by a 1,500 ms wait. The one at 18,000 is slow again.
TEST_F(VigiaTest, TheThreadSamplesEveryThreeSecondsAndFastForFifteenAfterARequest) {
    const auto pid = jogo();
    std::vector<std::int64_t> waits;
    std::vector<int> opened;
    vigia.rodarVigia([&](std::int64_t ms) {
        waits.push_back(ms);
        // A PID that was not opened is missing from the map, and the index operator then gives 0.
        // The first sample opens it because its path is still unknown.
        opened.push_back(table.takeOpened()[pid]);
        if (waits.size() == 2) vigia.acelerar();
        clock.advance(ms);
        return waits.size() < 11;
    });
    std::vector<std::int64_t> expected = {3000, 3000};
    expected.insert(expected.end(), 8, 1500);
    expected.push_back(3000);
    EXPECT_EQ(waits, expected);
    // Slow samples leave the known path alone; fast ones are full samples.
    EXPECT_EQ(opened, (std::vector<int>{1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
}

// Run under ThreadSanitizer: the sampler thread, a monitor request sampling itself and the
// closing of programs, all at once, while programs start and end.
TEST_F(VigiaTest, ConcurrentSamplesAndClosesShareTheOneLock) {
    std::atomic<bool> stop{false};
    std::thread sampler([&] {
        vigia.rodarVigia([&](std::int64_t) {
            // The wait only yields, without moving the clock, so the sampler runs back to back and
            // meets the other threads as often as possible.
            std::this_thread::yield();
            return !stop.load();
        });
    });
    std::thread closer([&] {
        for (int i = 0; i < 300; ++i) vigia.marcarFechado(i % 2 ? "Jogo.exe" : "Outro.exe");
    });
    for (int i = 0; i < 200; ++i) {
        const auto pid = jogo(i % 2 ? "Jogo.exe" : "Outro.exe");
        vigia.acelerar();
        vigia.amostra(true);
        clock.advance(1000);
        table.pass(1000);
        table.end(pid);
        (void)vigia.foto();
    }
    closer.join();
    // The sampler ends only once its wait sees stop, so this has to come before its join. Both
    // threads use locals by reference and must be joined before the test returns.
    stop = true;
    sampler.join();
    EXPECT_GT(voltas().at("jogo.exe").Count, 0);
}

// The prefix is lower-cased and its trailing backslashes reduced to one. That last backslash is
// what keeps C:\WindowsApps out.
TEST(ProcessNames, WindowsFolderPrefix) {
    const std::string prefix = prefixoWindows("C:\\Windows\\\\");
    EXPECT_EQ(prefix, "c:\\windows\\");
    EXPECT_TRUE(naPastaWindows(prefix, "C:\\WINDOWS\\System32\\notepad.exe"));
    EXPECT_FALSE(naPastaWindows(prefix, "C:\\WindowsApps\\x.exe"));
    EXPECT_FALSE(naPastaWindows(prefix, "D:\\Windows\\x.exe"));
    // Without "SystemRoot" nothing is in the Windows folder.
    EXPECT_EQ(prefixoWindows(""), "\\");
    EXPECT_FALSE(naPastaWindows(prefixoWindows(""), "\\Windows\\x.exe"));
}

TEST(ProcessNames, SetsAreLowerCase) {
    // Pins the size of the set: adding or removing a name means changing this number too.
    EXPECT_EQ(processosProtegidos().size(), 21u);
    for (const auto* set : {&processosProtegidos(), &processosDoSistema()})
        for (const auto& n : *set) EXPECT_EQ(lowerText(n), n);
    EXPECT_TRUE(processosDoSistema().contains("raz edevuradov.exe"));
}

// tasklist's CSV as Windows prints it (pt-BR): the image name is the first quoted field.
TEST(ProcessNames, TasklistLines) {
    const std::string sample =
        "\r\n"
        "\"System Idle Process\",\"0\",\"Services\",\"0\",\"8 K\"\r\n"
        "\"svchost.exe\",\"912\",\"Services\",\"0\",\"21.412 K\"\r\n"
        "\"Jogo Legal.EXE\",\"4410\",\"Console\",\"1\",\"1.150.000 K\"\r\n"
        "\"ÉDITEUR.exe\",\"4411\",\"Console\",\"1\",\"900 K\"\r\n"
        "\"\",\"5\",\"Services\",\"0\",\"0 K\"\r\n"
        "x\",\"6\r\n"
        "INFORMAÇÕES: não há tarefas em execução.\r\n"
        "\"svchost.exe\",\"913\",\"Services\",\"0\",\"9.000 K\"";
    EXPECT_EQ(nomesDoTasklist(sample), (std::set<std::string>{"system idle process", "svchost.exe",
                                                              "jogo legal.exe", "éditeur.exe"}));
    // Only the first bytes of a runaway output are read.
    std::string huge(kTasklistBytes - 3, '\n');
    huge += "\"tarde.exe\",\"1\"\r\n";
    EXPECT_TRUE(nomesDoTasklist(huge).empty());
}

// With the snapshot failing, the names can only come from the scripted tasklist output. The /nh
// switch matters: it drops the header row, whose first quoted field would otherwise read like a
// program name.
TEST(ProcessNames, ProcessosAbertosFallsBackToTasklist) {
    FakeProcesses table;
    table.start("Jogo.exe", "D:\\Jogo.exe");
    table.failSnapshots(1);
    fakes::FakeRunner runner;
    runner.on("tasklist.exe", {"\"Jogo.exe\",\"5004\",\"Console\",\"1\",\"10 K\"\r\n"});
    EXPECT_EQ(processosAbertos(table, runner), std::set<std::string>{"jogo.exe"});
    ASSERT_EQ(runner.commands().size(), 1u);
    EXPECT_EQ(runner.commands()[0].program, "tasklist.exe");
    EXPECT_EQ(runner.commands()[0].args, (std::vector<std::string>{"/fo", "csv", "/nh"}));
}

}  // namespace
}  // namespace raz::monitor
