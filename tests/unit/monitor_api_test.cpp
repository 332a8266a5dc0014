// The monitor's routes over the fakes: the summary (grouping, rounding and order of the heaviest
// programs, the returning programs, the idle double sample), closing a program and what is
// refused, blocking and restoring causes with the blocked list on disk, and the sensor record.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/paths.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/fake_processes.hpp"
#include "fakes/fake_runner.hpp"
#include "fakes/fake_system.hpp"
#include "fakes/std_files.hpp"
#include "monitor/api.hpp"
#include "monitor/lhm.hpp"

namespace raz::monitor {
namespace {

namespace fs = std::filesystem;
using fakes::FakeRunner;

ProcInfo proc(std::uint32_t pid, std::string name, double cpu, std::int64_t mem,
              std::string path = "") {
    ProcInfo p;
    p.PID = pid;
    p.Name = std::move(name);
    p.CPU = cpu;
    p.MemMB = mem;
    p.Path = std::move(path);
    return p;
}

TEST(TopItems, GroupsRoundsScoresAndLeavesOutThisProgramAndTheIdleAndSystemProcesses) {
    std::vector<ProcInfo> procs = {
        proc(0, "System Idle Process", 90, 0),
        proc(4, "System", 3, 1),
        proc(10, "chrome.exe", 1.2, 300),
        proc(11, "Chrome.exe", 0.5, 200, "C:\\Chrome\\chrome.exe"),
        proc(12, "chrome.exe", 0.04, 100, "C:\\Outro\\chrome.exe"),
        proc(20, "Pesado.exe", 0, 2000),
        proc(21, "Leve.exe", 1.5, 100),
        proc(30, "RAZ Edevuradov.exe", 50, 50),
        proc(31, "powershell.exe", 40, 80),
    };
    const auto top = topItems(procs, {30, 31});
    ASSERT_EQ(top.size(), 3u);
    // 1.7 × 30 + 600 / 40 = 66; 0 × 30 + 2000 / 40 = 50; 1.5 × 30 + 100 / 40 = 47.5.
    EXPECT_EQ(top[0].Name, "chrome.exe");
    EXPECT_DOUBLE_EQ(top[0].CPU, 1.7);
    EXPECT_EQ(top[0].MemMB, 600);
    EXPECT_EQ(top[0].N, 3);
    EXPECT_EQ(top[0].PID, 10u);
    EXPECT_EQ(top[0].Path, "C:\\Chrome\\chrome.exe");  // the first non-empty one
    EXPECT_TRUE(top[0].Prot);
    EXPECT_EQ(top[1].Name, "Pesado.exe");
    EXPECT_FALSE(top[1].Prot);
    EXPECT_EQ(top[2].Name, "Leve.exe");

    std::vector<ProcInfo> many;
    for (std::uint32_t i = 0; i < 20; ++i)
        many.push_back(proc(100 + i, "p" + std::to_string(i) + ".exe", i, 0));
    const auto capped = topItems(many, {});
    ASSERT_EQ(capped.size(), 12u);
    EXPECT_EQ(capped.front().Name, "p19.exe");
    EXPECT_EQ(capped.back().Name, "p8.exe");
}

TEST(OrdenarVoltas, MostFrequentFirstThenLatest) {
    std::map<std::string, Volta> v;
    v["a"] = {"A.exe", "", 3, 100, "", false, false, 0};
    v["b"] = {"B.exe", "", 5, 50, "", false, false, 0};
    v["c"] = {"C.exe", "", 3, 200, "", false, false, 0};
    std::vector<std::string> names;
    for (const auto& x : ordenarVoltas(v)) names.push_back(x.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"B.exe", "C.exe", "A.exe"}));
}

TEST(KillRecusado, ProtectedNamesPathCharactersAndWildcards) {
    for (const char* name : {"", "explorer.exe", "EXPLORER.EXE", "a/b.exe", "C:\\x\\n.exe",
                             "n\".exe", "*", "n*.exe", "note?ad.exe", "raz edevuradov.exe"})
        EXPECT_TRUE(killRecusado(name)) << name;
    // Only the protected set stops a kill: the system set (chrome.exe) does not.
    for (const char* name : {"notepad.exe", "chrome.exe", "Meu Jogo.exe"})
        EXPECT_FALSE(killRecusado(name)) << name;
}

TEST(LimparNomeCpu, CollapsesRunsOfWhiteSpace) {
    EXPECT_EQ(limparNomeCpu("  Intel(R) Core(TM)   i5-9400F\tCPU @ 2.90GHz  "),
              "Intel(R) Core(TM) i5-9400F CPU @ 2.90GHz");
    EXPECT_EQ(limparNomeCpu(""), "");
}

// The sensor record and its readers.
TEST(SensorReadings, LinesOfTheLoop) {
    auto s = lerLinha(
        R"({"cpuTemp":61,"cpuSrc":"HWiNFO","cpuPerf":97,"cpuMhz":3900,"gpuUse":12,"gpuTempAlt":55,"disk":4})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->CPUTemp, 61);
    EXPECT_EQ(s->CPUSrc, "HWiNFO");
    EXPECT_EQ(s->GPUAlt, 55);
    EXPECT_EQ(s->Disk, 4);
    EXPECT_FALSE(lerLinha("WARNING: not json"));
    EXPECT_FALSE(lerLinha("[1,2]"));
    EXPECT_FALSE(lerLinha(std::string(kLinhaMax + 1, ' ') + "{}"));
    EXPECT_EQ(lerLinha("{}"), SensorReadings{});
    // Absent readings are null; the source and the GPU name are left out when empty.
    EXPECT_EQ(
        toJson(SensorReadings{}).dump(),
        R"({"cpuTemp":null,"cpuPerf":null,"cpuMhz":null,"gpuUse":null,"gpuTemp":null,"vramUsed":null,"vramTotal":null,"gpuPower":null,"gpuFan":null,"disk":null})");
}

TEST(SensorReadings, IptrAndNvidiaSmi) {
    EXPECT_EQ(iptr("20.45"), 20);
    EXPECT_EQ(iptr(" 45 "), 45);
    EXPECT_EQ(iptr("[N/A]"), std::nullopt);
    EXPECT_EQ(iptr(""), std::nullopt);
    const auto nv = lerNvidia(
        "NVIDIA GeForce RTX 3060, 45, 3, 512, 12288, 20.45, [N/A]\r\n"
        "NVIDIA GeForce GT 710, 30, 0, 1, 2, 3, 4\r\n");
    ASSERT_TRUE(nv);
    EXPECT_EQ(nv->name, "NVIDIA GeForce RTX 3060");
    EXPECT_EQ(nv->temp, 45);
    EXPECT_EQ(nv->use, 3);
    EXPECT_EQ(nv->vramUsed, 512);
    EXPECT_EQ(nv->vramTot, 12288);
    EXPECT_EQ(nv->power, 20);
    EXPECT_EQ(nv->fan, std::nullopt);
    EXPECT_FALSE(
        lerNvidia("NVIDIA-SMI has failed because it couldn't communicate with the driver"));
    EXPECT_FALSE(lerNvidia(""));
}

// data.json trees as LibreHardwareMonitor serves them: Intel with points, AMD with commas.
const char* kLhmIntel = R"J({"id":0,"Text":"Sensor","Children":[{"id":1,"Text":"PC","Children":[
 {"id":2,"Text":"Intel Core i5-9400F","HardwareId":"/intelcpu/0","Children":[
  {"id":3,"Text":"Temperatures","Children":[
   {"id":4,"Text":"CPU Core #1","Type":"Temperature","SensorId":"/intelcpu/0/temperature/0","Value":"52.0 °C"},
   {"id":5,"Text":"CPU Package","Type":"Temperature","SensorId":"/intelcpu/0/temperature/6","Value":"57.6 °C"},
   {"id":6,"Text":"Core Max","Type":"Temperature","SensorId":"/intelcpu/0/temperature/7","Value":"99.0 °C"}]},
  {"id":7,"Text":"Load","Children":[
   {"id":8,"Text":"CPU Total","Type":"Load","SensorId":"/intelcpu/0/load/0","Value":"13.2 %"}]}]},
 {"id":9,"Text":"NVIDIA GeForce GTX 1660","HardwareId":"/gpu-nvidia/0","Children":[
  {"id":10,"Text":"GPU Core","Type":"Temperature","SensorId":"/gpu-nvidia/0/temperature/0","Value":"48.4 °C"},
  {"id":11,"Text":"GPU Core","Type":"Load","SensorId":"/gpu-nvidia/0/load/0","Value":"31.0 %"}]}]}]})J";
const char* kLhmAmd = R"J({"id":0,"Text":"Sensor","Children":[{"id":1,"Text":"PC","Children":[
 {"id":2,"Text":"AMD Ryzen 5 5600","HardwareId":"/amdcpu/0","Children":[
  {"id":3,"Text":"Temperatures","Children":[
   {"id":4,"Text":"Core (Tctl/Tdie)","Type":"Temperature","SensorId":"/amdcpu/0/temperature/2","Value":"114,6 °C","RawValue":"114,6 °C"},
   {"id":5,"Text":"CCD1 (Tdie)","Type":"Temperature","SensorId":"/amdcpu/0/temperature/3","Value":"12,0 °C"}]}]},
 {"id":6,"Text":"AMD Radeon RX 6600","HardwareId":"/gpu-amd/0","Children":[
  {"id":7,"Text":"GPU Hot Spot","Type":"Temperature","SensorId":"/gpu-amd/0/temperature/2","Value":"71,5 °C"},
  {"id":8,"Text":"D3D 3D","Type":"Load","SensorId":"/gpu-amd/0/load/4","Value":"64,4 %"}]}]}]})J";

TEST(SensorReadings, LibreHardwareMonitorTrees) {
    const auto intel = lerLhm(kLhmIntel);
    ASSERT_TRUE(intel);
    // "Core Max" is not a package or core reading of the known names... but it says "core":
    // only the named patterns count, and 99 would win if it did.
    EXPECT_EQ(intel->cpuTemp, 58);
    EXPECT_EQ(intel->gpuTemp, 48);
    EXPECT_EQ(intel->gpuUse, 31);
    const auto amd = lerLhm(kLhmAmd);
    ASSERT_TRUE(amd);
    EXPECT_EQ(amd->cpuTemp, 115);  // 114.6 is within bounds; 12 is not
    EXPECT_EQ(amd->gpuTemp, 72);
    EXPECT_EQ(amd->gpuUse, 64);
    EXPECT_FALSE(lerLhm(R"({"Text":"Sensor","Children":[{"Text")"));
    EXPECT_FALSE(lerLhm("<html>"));
    const auto none = lerLhm(R"({"Text":"Sensor","Children":[]})");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->cpuTemp);
    // A tree deeper than anything real is walked without exhausting the stack.
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += R"({"Text":"x","Children":[)";
    deep += "{}";
    for (int i = 0; i < 5000; ++i) deep += "]}";
    EXPECT_TRUE(lerLhm(deep));
}

TEST(SensorReadings, DataJsonIsReadFromALoopbackServerWithinItsLimits) {
    httplib::Server server;
    std::string body = kLhmAmd;
    server.Get("/data.json", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread t([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto got = lerDataJson(port);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, kLhmAmd);
    body.assign(kLhmMax + 1, ' ');
    EXPECT_FALSE(lerDataJson(port));
    server.stop();
    t.join();
    EXPECT_FALSE(lerDataJson(port, std::chrono::milliseconds(300)));
}

TEST(SensorReadings, Drives) {
    const auto got =
        discos({"C:\\", "D:\\", "E:\\"}, [](const std::string& root) -> std::optional<DriveSpace> {
            if (root == "C:\\") return DriveSpace{10, 100};
            if (root == "D:\\") return DriveSpace{0, 0};  // size 0: left out
            return std::nullopt;                          // unreadable: left out
        });
    EXPECT_EQ(got, (std::vector<DiscoInfo>{{"C:", 10, 100}}));
}

// A runner whose PowerShell loop prints a line every few milliseconds until it is stopped,
// and whose nvidia-smi answers as the test says.
// A text the test changes while the loop's and the poller's threads read it.
class SharedText {
  public:
    explicit SharedText(std::string text) : text_(std::move(text)) {}
    SharedText& operator=(std::string text) {
        const std::lock_guard<std::mutex> held(lock_);
        text_ = std::move(text);
        return *this;
    }
    std::string get() const {
        const std::lock_guard<std::mutex> held(lock_);
        return text_;
    }

  private:
    mutable std::mutex lock_;
    std::string text_;
};

class LoopRunner final : public run::Runner {
  public:
    std::atomic<int> loops{0};
    std::atomic<int> running{0};
    std::atomic<bool> endOnItsOwn{false};
    SharedText line{R"({"cpuPerf":90,"gpuUse":7,"gpuTempAlt":50,"disk":3})"};
    SharedText smi{"NVIDIA GeForce RTX 3060, 45, 3, 512, 12288, 20.45, 30\r\n"};
    SharedText script{""};

    Status streamCmd(const run::Command& c, const run::Emitter& emit) override {
        script = FakeRunner::scriptOf(c);
        ++loops;
        ++running;
        while (!c.stop.stop_requested() && !endOnItsOwn) {
            emit("out", line.get());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        --running;
        return c.stop.stop_requested() ? Status(run::stoppedError(c.program)) : Status();
    }
    std::string outputOf(const run::Command&) override { return smi.get(); }
    Status sysRun(const std::string&, const std::vector<std::string>&,
                  std::chrono::milliseconds) override {
        return {};
    }
};

bool waitUntil(const std::function<bool()>& f, int ms = 3000) {
    for (int i = 0; i < ms / 5; ++i) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return f();
}

TEST(SensorFeed, OneLoopWhileAskedEndedAfterItsLifeAndStartedAgainAfterItEndsOnItsOwn) {
    LoopRunner runner;
    Clock& clock = systemClock();
    SensorFeed s({runner, clock, 1234, [] { return std::string(); }, nullptr},
                 {300, 40, 20, std::chrono::hours(1), 20, 1000});
    s.ligarSensores();
    ASSERT_TRUE(waitUntil([&] { return s.copia().CPUPerf.has_value(); }));
    EXPECT_NE(runner.script.get().find("$pai=1234\n"), std::string::npos);
    for (int i = 0; i < 5; ++i) {
        s.ligarSensores();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(runner.loops, 1);
    // Without nvidia-smi the loop's GPU readings are shown; its alternative temperature as
    // "gpuTemp".
    const auto got = s.copia();
    EXPECT_EQ(got.GPUUse, 7);
    EXPECT_EQ(got.GPUTemp, 50);
    EXPECT_FALSE(got.GPUAlt);
    // Nobody asks: the watchdog ends the loop; the readings stay.
    ASSERT_TRUE(waitUntil([&] { return runner.running == 0 && !s.loopRodando(); }));
    EXPECT_EQ(s.copia().CPUPerf, 90);
    s.ligarSensores();
    ASSERT_TRUE(waitUntil([&] { return runner.loops == 2; }));
    // A loop that ends by itself is started again by a request after a short wait.
    runner.endOnItsOwn = true;
    ASSERT_TRUE(waitUntil([&] { return !s.loopRodando(); }));
    runner.endOnItsOwn = false;
    ASSERT_TRUE(waitUntil([&] {
        s.ligarSensores();
        return runner.loops == 3;
    }));
}

// A runner whose loop would not start, dies at once, or throws; nvidia-smi answers (or throws
// too), and every start of the loop is counted.
class FailingRunner final : public run::Runner {
  public:
    enum class Modo { NaoInicia, Morre, Lanca };
    explicit FailingRunner(Modo m) : modo(m) {}
    const Modo modo;
    std::atomic<int> loops{0};

    Status streamCmd(const run::Command& c, const run::Emitter& emit) override {
        ++loops;
        if (modo == Modo::Lanca) throw std::runtime_error("sem memória");
        if (modo == Modo::NaoInicia) return fail(c.program + ": o arquivo não foi encontrado");
        emit("out", R"({"cpuPerf":90})");
        return fail("exit status 1");
    }
    std::string outputOf(const run::Command&) override {
        if (modo == Modo::Lanca) throw std::runtime_error("sem memória");
        return "NVIDIA GeForce RTX 3060, 45, 3, 512, 12288, 20.45, 30\r\n";
    }
    Status sysRun(const std::string&, const std::vector<std::string>&,
                  std::chrono::milliseconds) override {
        return {};
    }
};

// The page asks every 2 seconds for an hour while the loop cannot run: never more than one
// reader, one poller and one watchdog; the loop is tried again after a wait that doubles up
// to a minute; nvidia-smi's readings keep coming meanwhile. A worker that throws is noted
// and ends; the program goes on.
TEST(SensorFeed, ALoopThatFailsNeverPilesUpWorkersAndIsTriedAgainAtMostEveryMinute) {
    using Modo = FailingRunner::Modo;
    for (const auto modo : {Modo::NaoInicia, Modo::Morre, Modo::Lanca}) {
        SCOPED_TRACE(static_cast<int>(modo));
        FailingRunner runner(modo);
        fakes::FakeClock clock;
        ::testing::internal::CaptureStderr();
        {
            SensorFeed s(
                {runner, clock, 1, [] { return std::string("C:\\nvidia-smi.exe"); }, nullptr},
                {20'000, 5, 5});
            for (int i = 0; i < 1800; ++i) {
                clock.advance(2000);
                s.ligarSensores();
                ASSERT_TRUE(waitUntil([&] { return !s.loopRodando(); }));
                ASSERT_TRUE(waitUntil([&] { return s.trabalhadores() <= 3; }, 1000))
                    << "request " << i << ": " << s.trabalhadores() << " workers";
            }
            // 2, 4, 8, 16, 32 s, then a minute: about one start a minute.
            EXPECT_GE(runner.loops, 60);
            EXPECT_LE(runner.loops, 70);
            if (modo != Modo::Lanca) {
                EXPECT_EQ(s.copia().GPUName, "NVIDIA GeForce RTX 3060");
            }
            // Nobody asks any more: everything ends.
            clock.advance(20'000);
            EXPECT_TRUE(waitUntil([&] { return s.trabalhadores() == 0; }));
        }
        const std::string noted = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(noted.find("leitura dos sensores: sem memória") != std::string::npos,
                  modo == Modo::Lanca);
    }
}

TEST(SensorFeed, NvidiaSmiOwnsTheGpuReadingsAndLibreHardwareMonitorFillsTheCpuTemperature) {
    LoopRunner runner;
    std::atomic<int> lhmAsked{0};
    SensorFeed s({runner, systemClock(), 1, [] { return std::string("C:\\nvidia-smi.exe"); },
                  [&]() -> std::optional<std::string> {
                      ++lhmAsked;
                      return std::string(kLhmAmd);
                  }},
                 {2000, 40, 10});
    s.ligarSensores();
    ASSERT_TRUE(
        waitUntil([&] { return s.copia().CPUTemp.has_value() && s.copia().GPUName != ""; }));
    auto got = s.copia();
    EXPECT_EQ(got.CPUTemp, 115);
    EXPECT_EQ(got.CPUSrc, "LibreHardwareMonitor");
    // nvidia-smi's, never the loop's or LibreHardwareMonitor's.
    EXPECT_EQ(got.GPUName, "NVIDIA GeForce RTX 3060");
    EXPECT_EQ(got.GPUTemp, 45);
    EXPECT_EQ(got.GPUUse, 3);
    EXPECT_EQ(got.GPUPower, 20);
    EXPECT_EQ(got.GPUFan, 30);
    // nvidia-smi failing leaves its readings as they were.
    runner.smi = "NVIDIA-SMI has failed";
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(s.copia().GPUTemp, 45);
    // Once the loop has a temperature of its own, it wins and the web server is left alone.
    runner.line = R"({"cpuTemp":64,"cpuSrc":"HWiNFO"})";
    ASSERT_TRUE(waitUntil([&] { return s.copia().CPUSrc == "HWiNFO"; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int asked = lhmAsked;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(lhmAsked, asked);
    EXPECT_EQ(s.copia().CPUTemp, 64);
    // A line without "disk" clears the disk reading.
    EXPECT_FALSE(s.copia().Disk);
}

// ---- causes and the blocked list ----

Causa causa(std::string tipo, std::string id, std::string loc, std::string nome) {
    Causa c;
    c.Tipo = std::move(tipo);
    c.ID = std::move(id);
    c.Loc = std::move(loc);
    c.Nome = std::move(nome);
    return c;
}

const char* kTarefasServicos =
    "aviso\r\n"
    R"({"t":[{"n":"Atualizador","p":"\\","s":"Ready","e":"C:\\Apps\\Discord\\Update.exe","a":"--processStart Discord.exe","g":"Logon,Daily"},)"
    R"({"n":"Limpeza","p":"\\Microsoft\\Windows\\Discord\\","s":"Disabled","e":"discord.exe","a":"","g":"MonthlyDOW,"},)"
    R"({"n":"Outra","p":"\\","s":"Ready","e":"notepad.exe","a":"","g":""}],)"
    R"("s":[{"n":"DiscordSvc","d":"Discord Helper","p":"\"C:\\Apps\\Discord\\discord.exe\" --svc","m":"Auto","s":"Running","dl":true},)"
    R"({"n":"DiscordBoot","d":"Discord Boot","p":"C:\\Apps\\Discord\\discord.exe -b","m":"Boot","s":"Running","dl":false},)"
    R"({"n":"DiscordSys","d":"Discord do Sistema","p":"C:\\Windows\\System32\\discord.exe","m":"Manual","s":"Stopped","dl":false}]})";

class CausesTest : public ::testing::Test {
  protected:
    fs::path dir = fs::temp_directory_path() /
                   ("raz_causas_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    FakeRunner runner;
    fakes::FakeClock clock;
    std::vector<std::tuple<std::string, std::string, bool>> toggles;
    Status toggleResult;
    fakes::StdFiles files;
    Causes causas{CausesDeps{
        runner,
        clock,
        {files, pathText(dir)},
        "C:\\Windows",
        [] {
            return std::vector<startup::StartupItem>{
                {"Discord", "\"C:\\Apps\\Discord\\Update.exe\" --processStart x", "HKCU|Run", true},
                {"Steam.lnk", "C:\\Steam\\steam.exe -silent", "HKCU|StartupFolder", false},
            };
        },
        [this](std::string_view name, std::string_view loc, bool on) {
            toggles.emplace_back(std::string(name), std::string(loc), on);
            return toggleResult;
        }}};

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        runner.on(FakeRunner::scriptHas("Get-ScheduledTask"), {kTarefasServicos});
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string file() {
        std::ifstream in(dir / "bloqueados.json", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const auto& c : runner.commands()) out.push_back(FakeRunner::lineOf(c));
        return out;
    }
    int scriptRuns() {
        int n = 0;
        for (const auto& c : runner.commands())
            n += FakeRunner::scriptOf(c).find("Get-ScheduledTask") != std::string::npos;
        return n;
    }
};

TEST(DescGatilhos, Phrases) {
    EXPECT_EQ(descGatilhos("Logon,Daily"), "roda ao entrar no Windows, todo dia");
    EXPECT_EQ(descGatilhos(" Boot , Boot"), "roda ao ligar o PC, ao ligar o PC");
    EXPECT_EQ(descGatilhos(""), "roda sozinha");
    EXPECT_EQ(descGatilhos("MonthlyDOW,"), "roda sozinha");
    EXPECT_TRUE(ehDoWindows("C:\\Windows", "\"C:\\WINDOWS\\system32\\svchost.exe\" -k x"));
    EXPECT_TRUE(ehDoWindows("", "D:\\Windows\\System32\\x.exe"));
    EXPECT_FALSE(ehDoWindows("C:\\Windows", "C:\\Program Files\\x.exe"));
}

TEST_F(CausesTest, StartupEntriesThenTasksThenServicesEachWithWhetherItCanBeSwitchedOff) {
    const auto got = causas.porQueVolta("Discord.exe", "");
    std::vector<Causa> want = {
        {"startup", "Discord", "HKCU|Run", "Abre junto com o Windows (Discord)",
         "\"C:\\Apps\\Discord\\Update.exe\" --processStart x", true, true},
        {"task", "\\Atualizador", "", "Tarefa agendada: Atualizador",
         "roda ao entrar no Windows, todo dia", true, true},
        {"task", "\\Microsoft\\Windows\\Discord\\Limpeza", "", "Tarefa agendada: Limpeza",
         "roda sozinha", false, false},
        {"service", "DiscordSvc", "", "Serviço: Discord Helper", "Início automático", true, true},
        {"service", "DiscordBoot", "", "Serviço: Discord Boot", "Início ", true, true},
        {"service", "DiscordSys", "", "Serviço: Discord do Sistema", "Início manual", false, false},
    };
    EXPECT_EQ(got, want);
    // The path matches too; an empty name matches everything.
    EXPECT_EQ(causas.porQueVolta("x.exe", "C:\\Steam\\steam.exe").size(), 1u);
    EXPECT_EQ(causas.porQueVolta("", "").size(), 2u + 3u + 3u);
    // The script ran once: its answer is kept for a minute.
    EXPECT_EQ(scriptRuns(), 1);
    clock.advance(Causes::kCacheMs);
    (void)causas.porQueVolta("a", "");
    EXPECT_EQ(scriptRuns(), 2);
    EXPECT_EQ(
        toJson(got[0]).dump(),
        R"J({"tipo":"startup","id":"Discord","loc":"HKCU|Run","nome":"Abre junto com o Windows (Discord)","info":"\"C:\\Apps\\Discord\\Update.exe\" --processStart x","ativo":true,"pode":true})J");
}

TEST_F(CausesTest, BlockAndRestoreEveryKindKeepingTheListOnDisk) {
    clock.advance(1000);
    // The page's own "nome" is not what is recorded: the found cause's is.
    ASSERT_TRUE(causas.desligarCausa("Discord.exe", "", causa("service", "DiscordSvc", "", "x")));
    ASSERT_TRUE(causas.desligarCausa("Discord.exe", "", causa("service", "DiscordBoot", "", "x")));
    ASSERT_TRUE(causas.desligarCausa("Discord.exe", "", causa("task", "\\Atualizador", "", "x")));
    ASSERT_TRUE(
        causas.desligarCausa("Discord.exe", "", causa("startup", "Discord", "HKCU|Run", "")));
    ASSERT_TRUE(
        causas.desligarCausa("Discord.exe", "", causa("startup", "Discord", "HKCU|Run", "")));
    const auto cmds = lines();
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "sc.exe config DiscordSvc start= demand"),
              cmds.end());
    EXPECT_NE(
        std::find(cmds.begin(), cmds.end(), "schtasks.exe /change /tn \\Atualizador /disable"),
        cmds.end());
    EXPECT_EQ(toggles.size(), 2u);
    const std::int64_t t = clock.nowUnix();
    const std::string q = std::to_string(t);
    EXPECT_EQ(
        file(),
        "[\n {\n  \"tipo\": \"service\",\n  \"id\": \"DiscordSvc\",\n  \"nome\": "
        "\"Serviço: Discord Helper\",\n  \"antes\": \"delayed-auto\",\n  \"prog\": "
        "\"Discord.exe\",\n  \"quando\": " +
            q +
            "\n },\n {\n  \"tipo\": \"service\",\n"
            "  \"id\": \"DiscordBoot\",\n  \"nome\": \"Serviço: Discord Boot\",\n  \"antes\": "
            "\"boot\",\n  \"prog\": "
            "\"Discord.exe\",\n  \"quando\": " +
            q +
            "\n },\n {\n  \"tipo\": \"task\",\n  \"id\": "
            "\"\\\\Atualizador\",\n  \"nome\": \"Tarefa agendada: Atualizador\",\n  \"prog\": "
            "\"Discord.exe\",\n  \"quando\": " +
            q +
            "\n },\n {\n  \"tipo\": \"startup\",\n  \"id\": "
            "\"Discord\",\n  \"loc\": \"HKCU|Run\",\n  \"nome\": \"Abre junto com o Windows "
            "(Discord)\",\n  \"prog\": "
            "\"Discord.exe\",\n  \"quando\": " +
            q +
            "\n },\n {\n  \"tipo\": \"startup\",\n  \"id\": "
            "\"Discord\",\n  \"loc\": \"HKCU|Run\",\n  \"nome\": \"Abre junto com o Windows "
            "(Discord)\",\n  \"prog\": "
            "\"Discord.exe\",\n  \"quando\": " +
            q + "\n }\n]");
    // Every block refreshed the causes.
    const int before = scriptRuns();
    (void)causas.porQueVolta("x", "");
    EXPECT_EQ(scriptRuns(), before + 1);

    ASSERT_TRUE(causas.religarBloqueio(0));
    ASSERT_TRUE(causas.religarBloqueio(0));
    ASSERT_TRUE(causas.religarBloqueio(0));
    ASSERT_TRUE(causas.religarBloqueio(1));
    const auto all = lines();
    const std::vector<std::string> restores(all.end() - 3, all.end());
    EXPECT_EQ(restores,
              (std::vector<std::string>{"sc.exe config DiscordSvc start= delayed-auto",
                                        "sc.exe config DiscordBoot start= boot",
                                        "schtasks.exe /change /tn \\Atualizador /enable"}));
    EXPECT_EQ(std::get<2>(toggles.back()), true);
    EXPECT_EQ(causas.bloqueados().size(), 1u);
    ASSERT_TRUE(causas.religarBloqueio(0));
    EXPECT_EQ(file(), "[]");
    EXPECT_EQ(causas.religarBloqueio(0).error().message, "item não encontrado");
    EXPECT_EQ(causas.religarBloqueio(-1).error().message, "item não encontrado");
}

// What is already off (a disabled task, a service on demand or disabled, a startup entry
// switched off) is shown off and not offered; blocking it anyway changes nothing and records
// nothing, so that a restore can never raise it. Services that start by themselves are offered,
// and only lowered.
TEST_F(CausesTest, WhatIsAlreadyOffIsShownOffNotOfferedAndNeverBlocked) {
    runner.on(
        FakeRunner::scriptHas("Get-ScheduledTask"),
        {R"({"t":[{"n":"Ligada","p":"\\","s":"Ready","e":"C:\\Apps\\x.exe","a":"","g":""},)"
         R"({"n":"Desligada","p":"\\","s":"Disabled","e":"C:\\Apps\\x.exe","a":"","g":""}],)"
         R"("s":[{"n":"Auto","d":"A","p":"C:\\Apps\\x.exe","m":"Auto","s":"Running","dl":false},)"
         R"({"n":"Sistema","d":"S","p":"C:\\Apps\\x.exe","m":"System","s":"Running","dl":false},)"
         R"({"n":"Manual","d":"M","p":"C:\\Apps\\x.exe","m":"Manual","s":"Stopped","dl":false},)"
         R"({"n":"Desativado","d":"D","p":"C:\\Apps\\x.exe","m":"Disabled","s":"Stopped","dl":false}]})"});
    struct Case {
        const char* prog;
        const char* tipo;
        const char* id;
        const char* loc;
        bool ativo;  // shown on, offered and blocked; otherwise none of these
        const char* command;
    } cases[] = {
        {"Discord.exe", "startup", "Discord", "HKCU|Run", true, ""},
        {"Steam.exe", "startup", "Steam.lnk", "HKCU|StartupFolder", false, ""},
        {"x.exe", "task", "\\Ligada", "", true, "schtasks.exe /change /tn \\Ligada /disable"},
        {"x.exe", "task", "\\Desligada", "", false, ""},
        {"x.exe", "service", "Auto", "", true, "sc.exe config Auto start= demand"},
        {"x.exe", "service", "Sistema", "", true, "sc.exe config Sistema start= demand"},
        {"x.exe", "service", "Manual", "", false, ""},
        {"x.exe", "service", "Desativado", "", false, ""},
    };
    const auto shown = causas.porQueVolta("", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto it = std::find_if(shown.begin(), shown.end(), [&](const Causa& x) {
            return x.Tipo == c.tipo && x.ID == c.id;
        });
        ASSERT_NE(it, shown.end());
        EXPECT_EQ(it->Ativo, c.ativo);
        EXPECT_EQ(it->Pode, c.ativo);
        // The tools that change something; the tasks script may run again to look.
        const auto tools = [&] {
            return std::ranges::count_if(lines(), [](const std::string& l) {
                return l.starts_with("sc.exe") || l.starts_with("schtasks.exe");
            });
        };
        const auto before = tools();
        const std::size_t listed = causas.bloqueados().size();
        const Status r = causas.desligarCausa(c.prog, "", causa(c.tipo, c.id, c.loc, c.id));
        if (c.ativo) {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(causas.bloqueados().size(), listed + 1);
            if (*c.command) {
                EXPECT_EQ(lines().back(), c.command);
            }
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, Causes::kJaDesligado);
        EXPECT_EQ(tools(), before);
        EXPECT_EQ(causas.bloqueados().size(), listed);
    }
    EXPECT_EQ(
        toggles,
        (std::vector<std::tuple<std::string, std::string, bool>>{{"Discord", "HKCU|Run", false}}));
    // What was recorded is what each service was: a restore puts back no more than that.
    const auto list = causas.bloqueados();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2].Antes, "auto");
    EXPECT_EQ(list[3].Antes, "system");
}

TEST_F(CausesTest, FailuresSayWhatWindowsSaidAndWriteNothing) {
    runner.on("schtasks.exe", {"ERRO: acesso negado.\r\n", 1});
    runner.on("sc.exe", {"[SC] OpenService FALHA 1060:\r\n\r\nO serviço não existe.\r\n", 1060});
    toggleResult = fail("acesso negado");
    EXPECT_EQ(causas.desligarCausa("Discord.exe", "", causa("task", "\\Atualizador", "", "T"))
                  .error()
                  .message,
              "o Windows não deixou desativar a tarefa: ERRO: acesso negado.");
    EXPECT_EQ(causas.desligarCausa("Discord.exe", "", causa("service", "DiscordSvc", "", "S"))
                  .error()
                  .message,
              "o Windows não deixou mudar o serviço: [SC] OpenService FALHA 1060:\nO serviço não "
              "existe.");
    EXPECT_EQ(causas.desligarCausa("Discord.exe", "", causa("startup", "Discord", "HKCU|Run", "S"))
                  .error()
                  .message,
              "acesso negado");
    EXPECT_FALSE(fs::exists(dir / "bloqueados.json"));
    // A restore that fails keeps its entry.
    runner.on("schtasks.exe", {"", 0});
    ASSERT_TRUE(causas.desligarCausa("Discord.exe", "", causa("task", "\\Atualizador", "", "T")));
    runner.on("schtasks.exe", {"ERRO\r\n", 5});
    EXPECT_EQ(causas.religarBloqueio(0).error().message, "exit status 5");
    EXPECT_EQ(causas.bloqueados().size(), 1u);
}

// The request only chooses among the causes found now for the program it names: anything else,
// and anything of Windows' own, is refused before a tool runs or the list is touched.
TEST_F(CausesTest, ABlockOfAnythingButAnOfferedCauseOfThatProgramRunsNothing) {
    runner.on(
        FakeRunner::scriptHas("Get-ScheduledTask"),
        {R"({"t":[{"n":"Volta","p":"\\","s":"Ready","e":"C:\\Apps\\volta.exe","a":"","g":""},)"
         R"({"n":"Defrag","p":"\\Microsoft\\Windows\\Defrag\\","s":"Ready","e":"C:\\Apps\\volta.exe","a":"","g":""},)"
         R"({"n":"Outra","p":"\\","s":"Ready","e":"notepad.exe","a":"","g":""}],)"
         R"("s":[{"n":"VoltaSvc","d":"V","p":"C:\\Apps\\volta.exe","m":"Auto","s":"Running","dl":false},)"
         R"({"n":"WinSvc","d":"W","p":"C:\\Windows\\System32\\volta.exe","m":"Auto","s":"Running","dl":false},)"
         R"({"n":"Spooler","d":"P","p":"C:\\Windows\\System32\\spoolsv.exe","m":"Auto","s":"Running","dl":false}]})"});
    const std::string protegido = Causes::kDoWindows;
    const std::string alheio = Causes::kNaoECausa;
    struct Case {
        const char* prog;
        const char* tipo;
        const char* id;
        const char* loc;
        const std::string& error;
    } cases[] = {
        {"volta.exe", "task", "\\Outra", "", alheio},  // another program's task
        {"volta.exe", "task", "\\Microsoft\\Windows\\Defrag\\ScheduledDefrag", "", alheio},
        {"volta.exe", "task", "\\Microsoft\\Windows\\Defrag\\Defrag", "", protegido},
        {"volta.exe", "service", "Spooler", "", alheio},
        {"volta.exe", "service", "WinSvc", "", protegido},
        {"volta.exe", "service", "voltasvc", "", alheio},  // the id is exact
        {"volta.exe", "startup", "Discord", "HKCU|Run", alheio},
        {"Discord.exe", "startup", "Discord", "HKLM|Run", alheio},  // another location
        {"Discord.exe", "startup", "Discord", "HKCU|RunOnce", alheio},
        {"", "task", "\\Volta", "", alheio},  // the empty name every text contains
        {" ", "task", "\\Volta", "", alheio},
        {"volta.exe", "driver", "VoltaSvc", "", alheio},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prog) + " " + c.tipo + " " + c.id);
        const Status r = causas.desligarCausa(c.prog, "", causa(c.tipo, c.id, c.loc, "x"));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.error);
    }
    for (const auto& line : lines())
        EXPECT_FALSE(line.starts_with("sc.exe") || line.starts_with("schtasks.exe")) << line;
    EXPECT_TRUE(toggles.empty());
    EXPECT_FALSE(fs::exists(dir / "bloqueados.json"));
    // The program's own causes go through.
    ASSERT_TRUE(causas.desligarCausa("volta.exe", "", causa("task", "\\Volta", "", "")));
    ASSERT_TRUE(causas.desligarCausa("VOLTA.EXE", "", causa("service", "VoltaSvc", "", "")));
    EXPECT_EQ(causas.bloqueados().size(), 2u);
}

// The list is read back from the app data folder: an entry the program could not have written is
// still listed, but restoring it runs nothing.
TEST_F(CausesTest, AnEntryTheProgramCouldNotHaveWrittenIsNeverRestored) {
    struct Case {
        Bloqueio b;
        bool ours;
    } cases[] = {
        {{"task", "\\Microsoft\\Edge\\Update", "", "", "", "", 0}, true},
        {{"service", "RazVolta", "", "", "delayed-auto", "", 0}, true},
        {{"service", "RazVolta", "", "", "", "", 0}, true},
        {{"startup", "Discord", "HKCU|Run", "", "", "", 0}, true},
        {{"service", "RazVolta\" start= auto binPath= calc", "", "", "auto", "", 0}, false},
        {{"service", "Raz\\Volta", "", "", "auto", "", 0}, false},
        {{"service", "-h", "", "", "auto", "", 0}, false},
        {{"service", "RazVolta", "", "", "automatico", "", 0}, false},
        {{"task", "SemBarra", "", "", "", "", 0}, false},
        {{"task", "\\Tarefa\nOutra", "", "", "", "", 0}, false},
        {{"task", "\\T", "", "", "auto", "", 0}, false},
        {{"startup", "Discord", "HKLM|RunOnce", "", "", "", 0}, false},
        {{"driver", "x", "", "", "", "", 0}, false},
        {{"task", "", "", "", "", "", 0}, false},
        {{"task", "\\" + std::string(600, 'a'), "", "", "", "", 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bloqueioConfere(c.b), c.ours) << c.b.Tipo << " " << c.b.ID;

    std::ofstream(dir / "bloqueados.json")
        << R"([{"tipo":"service","id":"RazVolta\" binPath= calc","antes":"auto","prog":"x"}])";
    ASSERT_EQ(causas.bloqueados().size(), 1u);
    const Status r = causas.religarBloqueio(0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "este item da lista de bloqueios não foi gravado pelo programa; nada foi mudado");
    EXPECT_TRUE(runner.commands().empty());
    EXPECT_EQ(causas.bloqueados().size(), 1u);
}

TEST_F(CausesTest, ACorruptListReadsAsEmptyAndIsKeptAsideBeforeTheNextBlock) {
    for (const char* bad : {"{nao e json", "{\"tipo\":\"task\"}", "[1, 2]"}) {
        SCOPED_TRACE(bad);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "bloqueados.json") << bad;
        EXPECT_TRUE(causas.bloqueados().empty());
        EXPECT_FALSE(causas.religarBloqueio(0));
        ASSERT_TRUE(
            causas.desligarCausa("Discord.exe", "", causa("task", "\\Atualizador", "", "T")));
        EXPECT_EQ(causas.bloqueados().size(), 1u);
        std::vector<std::string> aside;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = pathText(e.path().filename());
            if (name.starts_with("bloqueados.json.afastado-corrompido-")) {
                std::ifstream in(e.path());
                std::stringstream s;
                s << in.rdbuf();
                EXPECT_EQ(s.str(), bad);
                aside.push_back(name);
            } else {
                EXPECT_EQ(name, "bloqueados.json");  // no temporary file is left behind
            }
        }
        EXPECT_EQ(aside.size(), 1u);
    }
}

TEST(TasksAndServices, ReadsWhatItCan) {
    EXPECT_TRUE(lerTarefasServicos("").tarefas.empty());
    // One task: PowerShell writes it as an object, not an array.
    const auto one = lerTarefasServicos(
        R"({"t":{"n":"A","p":"\\","s":"Ready","e":"a.exe","a":"","g":"Boot"},"s":null})");
    ASSERT_EQ(one.tarefas.size(), 1u);
    EXPECT_EQ(one.tarefas[0].Gatilhos, "Boot");
    EXPECT_TRUE(one.servicos.empty());
    EXPECT_TRUE(lerTarefasServicos(R"({"t":[{"n":"A")").tarefas.empty());
}

// ---- the routes ----

class ApiTest : public ::testing::Test {
  protected:
    fs::path dir = fs::temp_directory_path() /
                   ("raz_monapi_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fakes::FakeProcesses table;
    fakes::FakeClock clock;
    FakeRunner runner;
    fakes::FakeSystem sys;
    Vigia vigia{table, clock, prefixoWindows("C:\\Windows")};
    LoopRunner sensorRunner;
    SensorFeed sensors{{sensorRunner, clock, 1, nullptr, nullptr}};
    fakes::StdFiles files;
    Causes causas{
        CausesDeps{runner, clock, {files, pathText(dir)}, "C:\\Windows", nullptr, nullptr}};
    int invalidated = 0;
    std::vector<DiscoInfo> drives;
    MonitorApi api{MonitorApiDeps{vigia, sensors, causas, sys, table, runner, clock,
                                  "Intel(R) Core(TM) i5",
                                  [] { return std::string("Intel UHD 630"); },
                                  [this] { return drives; }, [this] { ++invalidated; }}};

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        sys.memory = winapi::MemStatus{42, 16ull << 30, 9ull << 30};
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST_F(ApiTest, TheFirstSummaryTakesTwoSamplesAndLaterOnesNone) {
    const auto busy = table.start("Jogo.exe", "D:\\Jogo.exe", 4);
    table.edit(busy, [](auto& p) { p.busy = true; });
    table.pass(1000);
    const std::int64_t t0 = clock.nowMs();
    auto first = api.resumo();
    EXPECT_EQ(clock.nowMs() - t0, MonitorApi::kPausaMs);
    // No time passed in the table between the two samples: the interval holds no CPU time, so
    // the total keeps what it had (0): what matters is that both samples ran (every process opened
    // twice).
    EXPECT_EQ(table.takeOpened()[busy], 2);
    EXPECT_EQ(first["cpuName"], "Intel(R) Core(TM) i5");
    EXPECT_EQ(first["ramTotal"], 16ull << 30);
    EXPECT_EQ(first["ramFree"], 9ull << 30);
    EXPECT_EQ(first["ramLoad"], 42);
    EXPECT_EQ(first["uptime"], 3600);
    EXPECT_EQ(first["discos"], nullptr);
    EXPECT_EQ(first["voltas"], nullptr);
    EXPECT_EQ(first["procs"], 1);
    EXPECT_EQ(first["sens"]["gpuName"], "Intel UHD 630");
    EXPECT_EQ(first["agora"], clock.nowUnix());
    std::vector<std::string> keys;
    for (const auto& [k, v] : first.items()) keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"cpu", "cpuName", "ramTotal", "ramFree", "ramLoad", "sens",
                                        "discos", "uptime", "procs", "top", "voltas", "agora"}));
    clock.advance(1000);
    drives = {{"C:", 1, 2}};
    const auto second = api.resumo();
    EXPECT_TRUE(table.takeOpened().empty());
    EXPECT_EQ(second["discos"].dump(), R"([{"l":"C:","free":1,"total":2}])");
    // After 15 quiet seconds the next one samples again.
    clock.advance(16'000);
    (void)api.resumo();
    EXPECT_EQ(table.takeOpened()[busy], 2);
}

// "/im" ends every process of a name: never this program's own tree, nor the processes it was
// started from up to Explorer, whose rows the page shows as protected.
TEST_F(ApiTest, KillRefusesTheProgramsAncestorsAndItsOwnTree) {
    const auto shell = table.start("explorer.exe", "C:\\Windows\\explorer.exe", 4, 2000);
    const auto launcher = table.start("Atalho.exe", "D:\\Atalho.exe", shell, 3000);
    table.start("RAZ Edevuradov.exe", "D:\\RAZ Edevuradov.exe", launcher,
                fakes::FakeProcesses::kSelf);
    table.start("msedge.exe", "C:\\Edge\\msedge.exe", fakes::FakeProcesses::kSelf);
    table.start("Outro.exe", "D:\\Outro.exe", 4);
    vigia.amostra(true);
    for (const char* name : {"atalho.exe", "MSEDGE.EXE", "RAZ Edevuradov.exe"})
        EXPECT_EQ(
            api.kill(name).dump(),
            R"({"ok":false,"error":"Esse programa é do Windows e não pode ser fechado por aqui."})")
            << name;
    EXPECT_TRUE(runner.commands().empty());
    EXPECT_EQ(api.kill("Outro.exe").dump(), R"({"ok":true})");
    std::map<std::string, bool> prot;
    const auto summary = api.resumo();
    for (const auto& row : summary["top"]) prot[row["name"]] = row["prot"];
    EXPECT_TRUE(prot.at("Atalho.exe"));
    EXPECT_FALSE(prot.at("Outro.exe"));
    EXPECT_EQ(prot.count("msedge.exe"), 0u);  // the own tree is not listed at all
}

TEST_F(ApiTest, KillRefusesWithOneMessageAndOtherwiseMarksTheCloseAndEndsTheTree) {
    for (const char* name : {"explorer.exe", "", "a/b.exe", "*"}) {
        EXPECT_EQ(
            api.kill(name).dump(),
            R"({"ok":false,"error":"Esse programa é do Windows e não pode ser fechado por aqui."})");
    }
    EXPECT_TRUE(runner.commands().empty());
    EXPECT_EQ(api.kill("Meu Jogo.exe").dump(), R"({"ok":true})");
    ASSERT_EQ(runner.commands().size(), 1u);
    EXPECT_EQ(FakeRunner::lineOf(runner.commands()[0]), "taskkill.exe /f /t /im \"Meu Jogo.exe\"");
    runner.on("taskkill.exe", {"  ERRO: o processo \"x.exe\" não foi encontrado.  \r\n", 128});
    EXPECT_EQ(api.kill("x.exe").dump(),
              R"j({"ok":false,"error":"o Windows não deixou fechar o programa (ele pode já ter )j"
              R"j(fechado, ou ser protegido)","detalhe":"ERRO: o processo \"x.exe\" não foi )j"
              R"j(encontrado."})j");

    // The close is recorded: a return within 30 minutes is the user's.
    runner.on("taskkill.exe", {"", 0});
    const auto resident = table.start("Residente.exe", "D:\\Residente.exe", 4);
    (void)resident;
    auto pid = table.start("Notepad2.exe", "D:\\Notepad2.exe", 4);
    vigia.amostra(true);
    EXPECT_EQ(api.kill("notepad2.exe").dump(), R"({"ok":true})");
    table.end(pid);
    clock.advance(3000);
    vigia.amostra(false);
    clock.advance(600'000);
    table.start("Notepad2.exe", "D:\\Notepad2.exe", 4);
    vigia.amostra(false);
    EXPECT_EQ(api.count().dump(), R"({"n":1})");
    clock.advance(1);
    const auto summary = api.resumo();
    EXPECT_EQ(summary["voltas"][0]["byUser"], true);
    EXPECT_EQ(summary["voltas"][0]["name"], "Notepad2.exe");
    EXPECT_EQ(api.clear("NOTEPAD2.EXE").dump(), R"({"ok":true})");
    EXPECT_EQ(api.count().dump(), R"({"n":0})");
}

// Tasks of a.exe, b.exe and p.exe, each program open.
void causasDeTeste(FakeRunner& runner, fakes::FakeProcesses& table, Vigia& vigia) {
    runner.on(FakeRunner::scriptHas("Get-ScheduledTask"),
              {R"({"t":[{"n":"A","p":"\\","s":"Ready","e":"D:\\a.exe","a":"","g":""},)"
               R"({"n":"B","p":"\\","s":"Ready","e":"D:\\b.exe","a":"","g":""},)"
               R"({"n":"T","p":"\\","s":"Ready","e":"D:\\p.exe","a":"","g":""}],"s":[]})"});
    for (const char* name : {"a.exe", "b.exe", "p.exe"})
        table.start(name, std::string("D:\\") + name, 4);
    vigia.amostra(true);
}

TEST_F(ApiTest, BlockUnblockAndTheBlockedList) {
    causasDeTeste(runner, table, vigia);
    EXPECT_EQ(api.blocked().dump(), R"({"items":[]})");
    EXPECT_EQ(
        api.block(causa("driver", "x", "", "x"), "p.exe").dump(),
        R"({"ok":false,"error":"isso não está entre o que abre esse programa; nada foi mudado"})");
    // A program the sampler has not seen: nothing is looked up for it.
    EXPECT_EQ(
        api.block(causa("task", "\\T", "", "T"), "nada.exe").dump(),
        R"({"ok":false,"error":"esse programa não está aberto nem entre os que voltam; nada foi mudado"})");
    EXPECT_EQ(api.block(causa("task", "\\T", "", "T"), "").dump(),
              api.block(causa("task", "\\T", "", "T"), "nada.exe").dump());
    EXPECT_EQ(invalidated, 0);
    EXPECT_EQ(api.block(causa("task", "\\T", "", "x"), "P.EXE").dump(), R"({"ok":true})");
    EXPECT_EQ(invalidated, 1);
    EXPECT_EQ(api.blocked()["items"][0]["id"], "\\T");
    EXPECT_EQ(api.blocked()["items"][0]["nome"], "Tarefa agendada: T");
    EXPECT_EQ(api.blocked()["items"][0]["prog"], "p.exe");
    // Without "i" (or with garbage) entry 0 is restored.
    EXPECT_EQ(api.unblock("").dump(), R"({"ok":true})");
    EXPECT_EQ(invalidated, 2);
    EXPECT_EQ(api.unblock("x").dump(), R"({"ok":false,"error":"item não encontrado"})");
    EXPECT_EQ(api.why("nada.exe", "").dump(), R"({"causas":[]})");
}

// "Restaurar" names the entry's program too: a second click on an entry that is gone, whose
// index now holds another program's entry, changes nothing.
TEST_F(ApiTest, UnblockWithTheProgramRestoresOnlyThatProgramsEntry) {
    causasDeTeste(runner, table, vigia);
    ASSERT_EQ(api.block(causa("task", "\\A", "", "Tarefa agendada: A"), "a.exe").dump(),
              R"({"ok":true})");
    ASSERT_EQ(api.block(causa("task", "\\B", "", "Tarefa agendada: B"), "b.exe").dump(),
              R"({"ok":true})");
    const auto enables = [&] {
        int n = 0;
        for (const auto& c : runner.commands())
            n += FakeRunner::lineOf(c).find("/enable") != std::string::npos;
        return n;
    };
    struct Step {
        const char* i;
        const char* prog;
        bool ok;
        std::vector<std::string> left;
    } steps[] = {
        {"0", "b.exe", false, {"\\A", "\\B"}},
        {"1", "a.exe", false, {"\\A", "\\B"}},
        {"0", "a.exe", true, {"\\B"}},
        {"0", "a.exe", false, {"\\B"}},  // the double click
        {"0", "b.exe", true, {}},
    };
    int restored = 0;
    for (const auto& st : steps) {
        SCOPED_TRACE(std::string(st.i) + " " + st.prog);
        EXPECT_EQ(api.unblock(st.i, st.prog).dump(),
                  st.ok ? R"({"ok":true})" : R"({"ok":false,"error":"item não encontrado"})");
        restored += st.ok;
        EXPECT_EQ(enables(), restored);
        std::vector<std::string> left;
        for (const auto& b : causas.bloqueados()) left.push_back(b.ID);
        EXPECT_EQ(left, st.left);
    }
}

}  // namespace
}  // namespace raz::monitor
