// "Medir o ganho": the figures and verdicts over fixed samples, the kept file, and the timer,
// processor and drive steps over a scripted probe.
#include <gtest/gtest.h>

#include <numeric>

#include "core/paths.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/fake_files.hpp"
#include "fakes/fake_system.hpp"
#include "fakes/fake_wiring.hpp"
#include "measure/measure.hpp"
#include "measure/module.hpp"
#include "measure/stats.hpp"
#include "measure/store.hpp"
#include "run/scripts.hpp"

namespace raz::measure {
namespace {

// n samples from low to high in equal steps, in that order (a drifting measurement).
std::vector<double> ramp(double low, double high, int n) {
    // Needs n of at least 2. With n = 1 the divisor below is zero and the single sample comes out
    // as NaN.
    std::vector<double> out;
    // The product is taken before the division, so ramp(1, 100, 100) computes 1 + 99 * i / 99 and
    // yields the exact whole numbers 1 to 100. The tests rely on that when they compare its
    // figures with EXPECT_EQ.
    for (int i = 0; i < n; ++i) out.push_back(low + (high - low) * i / (n - 1));
    return out;
}
// n samples alternating around centre by ±swing: steady, every fifth the same.
std::vector<double> steady(double centre, double swing, int n) {
    std::vector<double> out;
    // An even i goes below the centre and an odd one above, so steady(200, 5, 100) holds fifty
    // samples of 195 and fifty of 205, and a block of 20 has ten of each.
    for (int i = 0; i < n; ++i) out.push_back(centre + (i % 2 ? swing : -swing));
    return out;
}

// Pins percentiles to samples that were really measured: of 100 sorted values the median is the
// 50th, 50, and not the average 50.5 of the two middle ones.
TEST(MeasureStats, PercentilesAndNoiseOfFixedSamples) {
    const auto hundred = ramp(1, 100, 100);
    EXPECT_EQ(median(hundred), 50);
    EXPECT_EQ(percentile(hundred, 99), 99);
    EXPECT_EQ(maximum(hundred), 100);
    EXPECT_DOUBLE_EQ(spreadRatio(hundred), 9.0);  // 90 / 10
    // An empty sample set gives 0 instead of reading past the end of the data.
    EXPECT_EQ(percentile(std::vector<double>{}, 50), 0);
    // The low percentile of these three samples is 0, so a plain quotient would divide by zero.
    // The ratio falls back to 1, which reads as no spread.
    EXPECT_EQ(spreadRatio(std::vector<double>{0, 0, 5}), 1);
    // Medians of the fifths: 10, 30, 50, 70, 90: half their range is 40.
    EXPECT_EQ(figureOf(hundred, median), (Figure{50, 40}));
    // Half the samples are 195 and half 205, so the lower middle one, 195, is the median. The five
    // blocks repeat the same pattern, their medians agree and the noise is 0.
    EXPECT_EQ(figureOf(steady(200, 5, 100), median), (Figure{195, 0}));
    // Too few samples for the blocks: the noise swallows the figure.
    EXPECT_EQ(figureOf(std::vector<double>{3, 4, 5}, median), (Figure{4, 4}));
}

// Runs pairs of sample sets through figureOf and then verdictOf. Lower is better: 500 falling to
// 200 is a gain. A change has to exceed the noise and the floor share before it gets a verdict.
TEST(MeasureStats, VerdictsWeighTheChangeAgainstBothMeasurementsNoise) {
    struct Case {
        const char* what;
        std::vector<double> first, latest;
        bool busy;
        Verdict want;
        // Cases that leave this out use the general floor. The tail, median and maximum cases take
        // theirs from floorShareOf, which depends on the id of the figure.
        double floor = kFloorShare;
    };
    // Worked numbers: in "overlap" the medians are about 499 and 450, a change of 49 against a
    // noise of about 81. In "small change" they are 499 and 419, 16% apart. A busy machine cancels
    // a gain but not a loss, because other load can make a measurement worse but does not explain
    // a better one away in the same manner.
    const Case cases[] = {
        {"clear gain", steady(500, 10, 100), steady(200, 10, 100), false, Verdict::Melhor},
        {"clear loss", steady(200, 10, 100), steady(500, 10, 100), false, Verdict::Pior},
        // The first drifted from 400 to 600 (noise 80 around 500): 450 is within it.
        {"overlap", ramp(400, 600, 100), steady(455, 5, 100), false, Verdict::SemDiferenca},
        // Steady both, 16% apart: below the floor, never told apart from chance.
        {"small change", steady(500, 1, 100), steady(420, 1, 100), false, Verdict::SemDiferenca},
        // A tail or a maximum is never judged, however far apart; a median is.
        {"tail", steady(5000, 1, 100), steady(200, 1, 100), false, Verdict::SemDiferenca,
         floorShareOf("disco.p99")},
        {"median", steady(5000, 1, 100), steady(200, 1, 100), false, Verdict::Melhor,
         floorShareOf("timer.p50")},
        {"maximum", steady(5000, 1, 100), steady(200, 1, 100), false, Verdict::SemDiferenca,
         floorShareOf("timer.max")},
        {"busy gain", steady(500, 10, 100), steady(200, 10, 100), true, Verdict::SemDiferenca},
        {"busy loss", steady(200, 10, 100), steady(500, 10, 100), true, Verdict::Pior},
        {"too few samples", {500, 510, 490}, {100, 110, 90}, false, Verdict::SemDiferenca},
    };
    for (const auto& c : cases) {
        const Verdict v =
            verdictOf(figureOf(c.first, median), figureOf(c.latest, median), c.busy, c.floor);
        // Comparing the texts instead of the enum values makes a failure print the two verdicts in
        // words, next to the name of the case.
        EXPECT_EQ(verdictText(v), verdictText(c.want)) << c.what;
    }
}

// The elapsed total is kernel plus user, 900 + 100 = 1000, and taking off the 800 idle leaves 200
// busy. With 150 of those our own, 50 of 1000 remain, so 5 percent. The result stops at 0 when our
// own time exceeds the busy time, and is 0 when both readings are equal.
TEST(MeasureStats, OtherProgramsLoadLeavesOutOurOwnTime) {
    struct Case {
        LoadReading before, after;
        double want;
    };
    // kernel includes idle; 1000 units elapsed in each case.
    const Case cases[] = {
        {{0, 0, 0, 0}, {800, 900, 100, 0}, 20},   // 200 busy, none ours
        {{0, 0, 0, 0}, {800, 900, 100, 150}, 5},  // 200 busy, 150 ours
        {{0, 0, 0, 0}, {800, 900, 100, 400}, 0},  // ours above busy (rounding of the two)
        {{5, 5, 5, 5}, {5, 5, 5, 5}, 0},          // no time passed
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(otherLoad(c.before, c.after), c.want);
}

// A scripted probe: time passes only through the timer and the reads.
class FakeProbe final : public Probe {
  public:
    // Microseconds of scripted time. Nothing else moves it, so durations taken from nowUs are
    // exact and the tests can compare them for equality instead of within a tolerance.
    std::int64_t now = 1'000'000;
    // Indexed by the wake-up count modulo the size, so a short list repeats over a long run. It
    // must hold at least one value, or the modulo would divide by zero.
    std::vector<std::int64_t> lateness{50};  // per wake-up, in turn
    // Compared with the number of wake-ups so far. The default -1 matches no count, so the timer
    // does not fail.
    int timerFailsAt = -1;
    bool high = true;
    bool timerRefused = false;
    // 50 GiB by default. An empty optional stands for free space that could not be read.
    std::optional<std::uint64_t> free = 50ull << 30;
    std::int64_t readUs = 120;
    // Zero-based number of the read that fails, counted over the life of the probe and not per
    // scratch file. -1 matches none.
    int readFailsAt = -1;
    // Not owned. When set, scratch() also creates the path in this fake file system, which lets a
    // test check that the step removed it afterwards.
    fakes::FakeFiles* files = nullptr;
    std::vector<std::pair<std::string, std::uint64_t>> scratches;
    // These counters run on across steps, so a test that wants a later failure sets the failing
    // index relative to the present count.
    int wakes = 0, reads = 0;

    std::int64_t nowUs() override { return now; }
    // The timer it returns keeps a reference to this probe and moves its time, so the probe has to
    // outlive it.
    Result<std::unique_ptr<Timer>> timer() override {
        if (timerRefused) return fail("Acesso negado.");
        return std::unique_ptr<Timer>(std::make_unique<T>(*this));
    }
    std::optional<std::uint64_t> freeBytes(const std::string&) override { return free; }
    Result<std::unique_ptr<ScratchFile>> scratch(const std::string& path,
                                                 std::uint64_t bytes) override {
        scratches.emplace_back(path, bytes);
        if (files) files->file(path, "x");
        // The file size is turned into whole blocks here. The 4096 must agree with blockBytes()
        // below, or the bounds check in readBlock would test against the wrong number of blocks.
        return std::unique_ptr<ScratchFile>(std::make_unique<S>(*this, bytes / 4096));
    }

  private:
    struct T final : Timer {
        explicit T(FakeProbe& p) : p(p) {}
        bool sleepUs(std::int64_t us) override {
            // Checked before time or the counter moves. Once the index is reached the timer keeps
            // failing, since wakes no longer grows.
            if (p.wakes == p.timerFailsAt) return false;
            // The wake-up lands at the requested time plus the scripted lateness. With {40, 60,
            // -30, 900} the fifth wake-up uses 40 again.
            p.now += us + p.lateness[std::size_t(p.wakes++) % p.lateness.size()];
            return true;
        }
        bool highResolution() const override { return p.high; }
        FakeProbe& p;
    };
    struct S final : ScratchFile {
        S(FakeProbe& p, std::uint64_t n) : p(p), n(n) {}
        std::uint32_t blockBytes() const override { return 4096; }
        std::uint64_t blocks() const override { return n; }
        Status readBlock(std::uint64_t index) override {
            // A check inside the fake: a step that picks a block past the end of the file fails
            // whichever test is running.
            EXPECT_LT(index, n);
            // The counter goes up even for the failing read, so exactly one read fails and those
            // after it succeed.
            if (p.reads++ == p.readFailsAt) return fail("Erro de E/S.");
            p.now += p.readUs;
            return {};
        }
        FakeProbe& p;
        std::uint64_t n;
    };
};

TEST(MeasureSteps, TimerLatenessIsWhatEachWakeUpOverslept) {
    FakeProbe probe;
    probe.lateness = {40, 60, -30, 900};  // an early wake-up counts as on time
    Plan plan = Plan{}.percent(1);        // 50 wake-ups
    auto timer = probe.timer();
    ASSERT_TRUE(timer);
    auto late = timerLateness(probe, **timer, plan);
    ASSERT_TRUE(late);
    ASSERT_EQ(late->size(), 50u);
    EXPECT_EQ(std::vector<double>(late->begin(), late->begin() + 4),
              (std::vector<double>{40, 60, 0, 900}));
    const auto f = timerFigures(*late);
    // Over 50 samples the pattern gives twelve zeros, thirteen 40s, thirteen 60s and twelve 900s.
    // The 25th in order is the last 40, which is the lower middle value.
    EXPECT_EQ(f.p50.value, 40);
    EXPECT_EQ(f.max.value, 900);

    // The time cap stops a coarse timer, never before 20 samples.
    plan = Plan{};
    // A single wake-up of this clock takes longer than the whole 10 ms budget, so the 20 samples
    // below come from the minimum alone.
    plan.timerBudgetUs = 10'000;
    probe.lateness = {14'600};  // a 15.6 ms clock
    late = timerLateness(probe, **timer, plan);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->size(), 20u);

    // Three more sleeps succeed and the fourth is refused. The step then reports an error and does
    // not return the samples it already had.
    probe.timerFailsAt = probe.wakes + 3;
    EXPECT_FALSE(timerLateness(probe, **timer, plan));
}

class DiskStep : public ::testing::Test {
  protected:
    fakes::FakeFiles files;
    FakeProbe probe;
    const std::string folder = "C:\\app";
    const std::string path = "C:\\app\\medicao.tmp";
    Plan plan = Plan{}.percent(5);  // 100 reads, a 1.6 MiB file
    // The fake folder has to exist and the probe has to share the same file system before a step
    // runs. Without the link the scratch file would not show up in files, and the removal checks
    // would pass without testing anything.
    void SetUp() override {
        files.folder(folder);
        probe.files = &files;
    }
};

TEST_F(DiskStep, ReadsAtBlocksOfANewFileAndRemovesIt) {
    // A file already at the path must not stop the run: the step goes on with a scratch file of
    // its own and the path is gone at the end.
    files.file(path, "left by a cut-short run");
    auto run = diskLatency(probe, files, folder, path, plan);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->skipped.empty());
    // Scripted time moves by 120 per read and by nothing in between, so the hundred samples are
    // exactly 120.
    EXPECT_EQ(run->readUs, std::vector<double>(100, 120));
    ASSERT_EQ(probe.scratches.size(), 1u);
    EXPECT_EQ(probe.scratches[0].second, plan.fileBytes);
    EXPECT_FALSE(files.exists(path));
}

TEST_F(DiskStep, AFailedReadStillRemovesTheFile) {
    // The counter starts at 0, so seven reads succeed and the eighth fails, with the scratch file
    // already on disk.
    probe.readFailsAt = 7;
    auto run = diskLatency(probe, files, folder, path, plan);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message, "Erro de E/S.");
    EXPECT_FALSE(files.exists(path));
}

TEST_F(DiskStep, TooLittleFreeSpaceSkipsWithoutAFile) {
    // 999 MiB is too little, and an unknown amount is treated the same way. A skip is a success
    // that carries its reason in skipped, unlike a failed read, which is an error.
    for (auto free : {std::optional<std::uint64_t>(999ull << 20), std::optional<std::uint64_t>()}) {
        probe.free = free;
        auto run = diskLatency(probe, files, folder, path, plan);
        ASSERT_TRUE(run);
        EXPECT_FALSE(run->skipped.empty());
        EXPECT_TRUE(run->readUs.empty());
        EXPECT_TRUE(probe.scratches.empty());
    }
}

// Builds a complete measurement in which just the time, the timer median and the presence of drive
// figures vary. Two samples therefore differ in nothing else when they are compared.
Measurement sample(std::int64_t quando, double timerP50, bool disk = true) {
    Measurement m;
    m.quando = quando;
    m.ajustes = {"jogos", "energia"};
    // Pairs of value and noise for the median, the 99th percentile and the maximum. Changing these
    // numbers or the tweaks above also affects the text edits in the damaged-file test.
    m.timer = {{timerP50, 2}, {300, 40}, {1200.5, 300}};
    m.cpu = {{3100, 20}, {1.04, 0.01}};
    if (disk) m.disco = DiskFigures{{95.5, 3}, {410, 25}};
    m.carga = 3.5;
    return m;
}

TEST(MeasureFile, KeepsTwentyWithTheFirstAndReadsBackWhatItWrote) {
    std::vector<Measurement> kept;
    // 23 additions against a limit of 20: sample 1 is held, 2 to 4 drop out, and 5 to 23 are the
    // newest 19.
    for (int i = 1; i <= 23; ++i) kept = withNew(std::move(kept), sample(1'700'000'000 + i, i));
    ASSERT_EQ(kept.size(), kMaxKept);
    EXPECT_EQ(kept.front().quando, 1'700'000'001);  // the first ever stays
    EXPECT_EQ(kept[1].quando, 1'700'000'005);       // then the newest 19
    EXPECT_EQ(kept.back().quando, 1'700'000'023);
    // Leaves one entry without drive figures, so the round trip below also covers an absent
    // optional.
    kept.back().disco.reset();

    fakes::FakeFiles files;
    files.folder("C:\\app");
    const appdata::AppData folder(files, "C:\\app");
    EXPECT_TRUE(readMedicoes(folder).empty());  // no file yet
    ASSERT_TRUE(writeMedicoes(folder, kept));
    EXPECT_EQ(readMedicoes(folder), kept);
}

TEST(MeasureFile, ADamagedFileReadsAsEmpty) {
    const std::string good = medicoesText({sample(1'700'000'000, 50)});
    // The untouched text must parse first. Otherwise the rejections below could come from a
    // mistake in the base text instead of the damage done to it.
    ASSERT_EQ(parseMedicoes(good).size(), 1u);
    // Works on a copy and replaces the first match. If the saved format changes and the searched
    // text disappears, the expectation names it.
    auto edited = [&good](std::string_view from, std::string_view to) {
        std::string t = good;
        const auto at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    // 21 valid entries, one more than the limit of 20. The list is rejected as a whole and not cut
    // down to size.
    std::string many = "{\"items\":[";
    for (int i = 0; i < 21; ++i) {
        // Appended in two steps: GCC 12 warns wrongly (-Wrestrict) about a literal + a temporary.
        if (i) many += ',';
        many += toJson(sample(1 + i, 5)).dump();
    }
    many += "]}";
    // One damage per text: cut short, wrong container, too many entries, a negative or quoted
    // number, a load above 100 percent, a tweak key with path characters, a fractional time, a
    // missing or renamed key. The last one is still valid JSON, since trailing blanks are allowed,
    // so just the size limit can reject it.
    const std::string damaged[] = {
        "",
        "{\"items\":[",
        "[1,2]",
        "{\"items\":{}}",
        many,
        edited("\"p50\":50.0", "\"p50\":-1"),
        edited("\"p50\":50.0", "\"p50\":\"50\""),
        edited("\"carga\":3.5", "\"carga\":250"),
        edited("\"energia\"", "\"..\\\\x\""),
        edited("\"quando\":1700000000", "\"quando\":1.5"),
        edited(",\"ruido\"", ",\"x\""),
        edited("\"med\":3100.0", "\"mediana\":3100.0"),
        good + std::string(kMaxFileBytes, ' '),
    };
    for (const auto& text : damaged) EXPECT_TRUE(parseMedicoes(text).empty()) << text;

    // A file past the bound is not even read.
    fakes::FakeFiles files;
    files.file("C:\\app\\medicoes.json", good + std::string(kMaxFileBytes, ' '));
    EXPECT_TRUE(readMedicoes({files, "C:\\app"}).empty());
}

TEST(MeasureFile, TheComparisonIsFirstAgainstLatestWithTheTweaksBetween) {
    // A single measurement has nothing to be compared with, and the result is null.
    EXPECT_TRUE(comparison({sample(1, 50)}).is_null());
    Measurement first = sample(100, 200);
    first.ajustes = {"jogos", "hags"};
    // Its median of 10 beats the latest one's 60. It must leave no trace in the result, which
    // pairs the ends of the list and not the best entry.
    Measurement middle = sample(150, 10);
    Measurement latest = sample(200, 60, false);
    latest.ajustes = {"jogos", "energia"};
    const auto c = comparison({first, middle, latest});
    EXPECT_EQ(c["antes"], 100);
    EXPECT_EQ(c["depois"], 200);
    // Applied is what the latest has and the first lacks, undone is the reverse. "jogos" is in
    // both and appears in neither list.
    EXPECT_EQ(c["aplicados"], nlohmann::json({"energia"}));
    EXPECT_EQ(c["desfeitos"], nlohmann::json({"hags"}));
    EXPECT_EQ(c["ocupado"]["depois"], false);
    std::map<std::string, std::string> verdicts;
    // Only timer.p50 moved, from 200 to 60 with a noise of 2 on both sides. The other figures are
    // equal in both samples and come out as no measurable difference.
    for (const auto& f : c["figuras"]) verdicts[f["id"]] = f["veredito"];
    // No drive figures: the latest skipped that step.
    EXPECT_EQ(verdicts,
              (std::map<std::string, std::string>{{"timer.p50", "melhor"},
                                                  {"timer.p99", "sem diferença medível"},
                                                  {"timer.max", "sem diferença medível"},
                                                  {"cpu.med", "sem diferença medível"},
                                                  {"cpu.spread", "sem diferença medível"}}));
}

TEST(MeasureModule, PlanPercentAndAppliedKeysAreBounded) {
    for (auto [text, want] : std::initializer_list<std::pair<const char*, int>>{
             {"", 100}, {"5", 5}, {"100", 100}, {"0", 100}, {"101", 100}, {"5x", 100}, {"-3", 100}})
        EXPECT_EQ(planPercent(text), want) << text;
    const auto status = nlohmann::json::parse(
        R"({"energia":true,"hags":false,"jogos":true,"modojogo":1700000000,"Bad Key":true})");
    // A key counts when its value is the boolean true and its spelling is valid. The number under
    // "modojogo" does not count as true, and "Bad Key" falls out because of its blank and
    // capitals.
    EXPECT_EQ(appliedKeys(status), (std::vector<std::string>{"energia", "jogos"}));
}

// Wires the whole module to fakes. The platform takes the addresses of the fakes, so it is
// declared after them, and the services after the platform.
class MeasureRun : public ::testing::Test {
  protected:
    fakes::FakeSystem sys;
    fakes::FakeFiles files;
    fakes::FakeClock clock;
    FakeProbe probe;
    ProcessState state;
    run::ScriptFolder scripts{files, "C:\\app\\s_0", [] { return std::string(); }};
    const fakes::FakePlatform platform{
        {.sys = &sys, .clock = &clock, .files = &files, .fileQueries = &files, .probe = &probe}};
    const Services services = platform.services(state, scripts);
    std::vector<std::pair<std::string, std::string>> lines;

    void SetUp() override {
        state.appDir = "C:\\app";
        files.folder(state.appDir);
        probe.files = &files;
        sys.environment[kScaleVariable] = "2";
    }
    // Runs one measurement and keeps the lines it emitted. Clearing them first means a check on
    // the lines sees this run alone and not an "ok" from an earlier one.
    Status medir(MeasureModule& m) {
        lines.clear();
        return m.medir([] { return nlohmann::json::parse(R"({"jogos":true,"hags":false})"); },
                       [this](std::string_view k, std::string_view t) {
                           // The views are copied into strings, since the text behind them need
                           // not last beyond the callback.
                           lines.emplace_back(std::string(k), std::string(t));
                       });
    }
};

TEST_F(MeasureRun, EachRunIsSavedAndOnlyASavedOneSaysOK) {
    MeasureModule module(services);
    ASSERT_TRUE(medir(module));
    EXPECT_EQ(lines.back(), (std::pair<std::string, std::string>{"ok", "[OK] Medição salva"}));
    ASSERT_TRUE(medir(module));
    const auto kept = readMedicoes(module.folder());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].ajustes, std::vector<std::string>{"jogos"});
    EXPECT_EQ(kept[0].timer.p50.value, 50);
    ASSERT_TRUE(kept[0].disco);
    EXPECT_EQ(kept[0].disco->p50.value, 120);
    EXPECT_FALSE(files.exists("C:\\app\\medicao.tmp"));

    // A step that fails, or a save that fails: no "[OK]", nothing kept.
    auto noOK = [this] {
        for (const auto& [kind, text] : lines) EXPECT_NE(kind, "ok") << text;
    };
    // Two reads of the next run succeed and the third fails. The counter then stands past this
    // index, so the following run reads normally and its failure comes from the refused save.
    probe.readFailsAt = probe.reads + 2;
    EXPECT_FALSE(medir(module));
    noOK();
    files.refuse(module.folder().path(kMedicoesFile));
    EXPECT_FALSE(medir(module));
    noOK();
    EXPECT_EQ(readMedicoes(module.folder()).size(), 2u);

    // A system without the probe (the stand-in of a program of fakes): nothing is kept.
    const fakes::FakePlatform noProbe{{.sys = &sys, .clock = &clock, .files = &files}};
    MeasureModule without(noProbe.services(state, scripts));
    EXPECT_FALSE(medir(without));
    noOK();
    EXPECT_EQ(readMedicoes(module.folder()).size(), 2u);
}

}  // namespace
}  // namespace raz::measure
