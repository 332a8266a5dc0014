// "FPS no jogo": the figures and verdicts over frame-time series, the present events parsed
// from records laid out as the providers' manifests say, the capture over a scripted trace,
// and the kept captures.
#include <gtest/gtest.h>

#include <cstring>

#include "fakes/fake_clock.hpp"
#include "fakes/fake_files.hpp"
#include "fakes/fake_processes.hpp"
#include "fakes/fake_registry.hpp"
#include "fakes/fake_wiring.hpp"
#include "fps/capture.hpp"
#include "fps/events.hpp"
#include "fps/figures.hpp"
#include "fps/module.hpp"
#include "fps/store.hpp"
#include "games/catalogue.hpp"
#include "games/discovery.hpp"
#include "run/scripts.hpp"

namespace raz::fps {
namespace {

// seconds of frames at fps, each frame within ±jitter ms of the mean, alternating.
std::vector<double> frames(double fps, double seconds, double jitter = 0) {
    std::vector<double> out;
    const double ms = 1000.0 / fps;
    // Even frames are shorter by jitter and odd ones longer, so over an even count the mean stays
    // 1000 / fps. frames(60, 60, 1) gives 3600 frames alternating between about 15.67 and 17.67
    // ms.
    for (int i = 0; i < int(fps * seconds); ++i) out.push_back(ms + (i % 2 ? jitter : -jitter));
    return out;
}

TEST(FpsFigures, SeriesGiveTheFiguresPlayersRead) {
    const auto steady = frameFigures(frames(60, 60));
    EXPECT_EQ(steady.media.value, 60);
    EXPECT_EQ(steady.low1.value, 60);
    // 1000 / 60 is 16.666... ms, so the expected 16.7 shows the figure rounded to one decimal.
    EXPECT_EQ(steady.mediana.value, 16.7);
    EXPECT_EQ(steady.stutters, 0u);
    EXPECT_EQ(steady.media.noise, 0);

    // 144 FPS with one 200 ms hitch: one stutter, the average dips, the 1% low does not (one
    // frame in 8640 is below its percentile), and the chart keeps the hitch.
    auto hitch = frames(144, 60);
    // The 8640 frames now last about 60.193 s instead of 60, and 8640 / 60.193 gives the 143.5
    // expected below.
    hitch[4000] = 200;
    const auto h = frameFigures(hitch);
    EXPECT_EQ(h.stutters, 1u);
    EXPECT_EQ(h.low1.value, 144);
    EXPECT_EQ(h.media.value, 143.5);
    const auto chart = chartPoints(hitch, kChartPoints);
    EXPECT_EQ(chart.size(), kChartPoints);
    // The chart has fewer points than the series has frames. Averaging neighbours would flatten
    // the hitch, so the exact 200 must survive the reduction.
    EXPECT_EQ(*std::max_element(chart.begin(), chart.end()), 200);

    // The stutter rule: longer than 2.5x the median and at least 20 ms.
    struct Case {
        // With a 16.7 ms median the limit is 41.75 ms, so 41 passes and 42 is a stutter. With 4 ms
        // it would be 10 ms, so 15 is over the ratio but still under the 20 ms minimum, and 21
        // meets both.
        double median, frame;
        bool stutter;
    } cases[] = {{16.7, 41.0, false}, {16.7, 42.0, true}, {4.0, 15.0, false}, {4.0, 21.0, true}};
    for (const auto& c : cases) {
        // One odd frame among 1000 cannot move the median, so the limit stays the one the case was
        // written for.
        std::vector<double> s(999, c.median);
        s.push_back(c.frame);
        EXPECT_EQ(stutterCount(s), c.stutter ? 1u : 0u) << c.median << " " << c.frame;
    }
}

TEST(FpsFigures, VerdictsCountTheSpreadAndTurnForMoreIsBetter) {
    // Judges every figure in kRules with a as the before and b as the after, and keys the verdicts
    // by figure id.
    auto verdicts = [](const std::vector<double>& a, const std::vector<double>& b) {
        const auto fa = frameFigures(a), fb = frameFigures(b);
        std::map<std::string, Verdict> out;
        for (const auto& r : kRules)
            out[std::string(r.id)] = verdictOf(figureById(fa, r.id), figureById(fb, r.id), r);
        return out;
    };
    // 60 -> 62 FPS is inside the 5 % floor: nothing is claimed.
    for (const auto& [id, v] : verdicts(frames(60, 60, 1), frames(62, 60, 1)))
        EXPECT_EQ(v, Verdict::SemDiferenca) << id;
    // 60 -> 90: more FPS is better, a shorter frame is better; the 0.1% low is never judged.
    auto up = verdicts(frames(60, 60, 1), frames(90, 60, 1));
    EXPECT_EQ(up["media"], Verdict::Melhorou);
    EXPECT_EQ(up["low1"], Verdict::Melhorou);
    EXPECT_EQ(up["mediana"], Verdict::Melhorou);
    EXPECT_EQ(up["p99"], Verdict::Melhorou);
    EXPECT_EQ(up["low01"], Verdict::SemDiferenca);
    // The same two series swapped: the verdicts must turn round with the order of the arguments.
    auto down = verdicts(frames(90, 60, 1), frames(60, 60, 1));
    EXPECT_EQ(down["media"], Verdict::Piorou);
    EXPECT_EQ(down["mediana"], Verdict::Piorou);
    // A capture whose first half ran at 60 and second at 90 has a spread that swallows a move
    // to 80 on average.
    auto drifting = frames(60, 30, 1);
    // 1800 frames at 60 and 2700 at 90 make 4500 frames in 60 s, an average of 75 FPS. Going to 80
    // is a gain of about 6.7 %, above the 5 % floor, so only the spread inside the first capture
    // can hold the verdict back.
    const auto fast = frames(90, 30, 1);
    drifting.insert(drifting.end(), fast.begin(), fast.end());
    EXPECT_EQ(verdicts(drifting, frames(80, 60, 1))["media"], Verdict::SemDiferenca);
    EXPECT_EQ(verdictText(Verdict::Melhorou), "melhorou");
    EXPECT_EQ(verdictText(Verdict::SemDiferenca), "sem diferença medível");
}

// A present start as the provider writes it: the swap chain pointer (4 or 8 bytes), Flags,
// SyncInterval (DXGI), then DXGI's DirtyRects and ScrollRects.
struct Record {
    std::vector<std::uint8_t> bytes;
    EventRecord r;
    // cut drops that many bytes from the end of the finished payload and must not exceed its size.
    // A DXGI payload is 24 bytes, or 20 with a 32-bit pointer; a D3D9 one is 12 or 8.
    Record(Guid provider, std::uint16_t id, std::uint32_t pid, std::int64_t t, std::uint64_t chain,
           std::uint32_t flags, bool is32 = false, std::size_t cut = 0) {
        // Writes the low n bytes of v, lowest first: 0x0A0B0C0D in 4 bytes becomes 0D 0C 0B 0A.
        auto put = [this](std::uint64_t v, int n) {
            for (int i = 0; i < n; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
        };
        put(chain, is32 ? 4 : 8);
        put(flags, 4);
        if (provider == kDxgiProvider) {
            put(1, 4);  // SyncInterval
            put(0, 4);  // DirtyRects
            put(0, 4);  // ScrollRects
        }
        bytes.resize(bytes.size() - cut);
        // Filled in last, because put may move the buffer as it grows and the length must already
        // reflect the cut. The record refers to this object's own bytes, so take care when copying
        // a Record: the copy gets a new buffer while r keeps the old pointer. A move keeps the
        // buffer, which lets a vector of them grow.
        r = {provider, id, std::uint16_t(is32 ? kHeaderFlag32Bit | 0x0200 : 0x0240),
             pid,      t,  {bytes.data(), bytes.size()}};
    }
};

TEST(FpsEvents, PresentsAreReadByTheHeaderAndTheirDeclaredSize) {
    // Pairs a foreign provider with id 42 in the table, as an event id means something only within
    // its provider.
    const Guid other{0x802EC45A, 0x1E99, 0x4B83, {0x99, 0x20, 0x87, 0xC9, 0x82, 0x77, 0xBA, 0x9D}};
    // chain and api are compared only when a present is expected, so the rejected cases leave them
    // at their defaults. In the cut cases a 24-byte DXGI payload less 13 leaves 11 bytes, too few,
    // while less 8 leaves exactly the 16 that are needed.
    struct Case {
        const char* what;
        Record rec;
        bool present;
        std::uint64_t chain = 0;
        Api api = Api::None;
    } cases[] = {
        {"dxgi 64-bit",
         {kDxgiProvider, 42, 10, 5, 0x00007FF6A0B0C0D0, 0},
         true,
         0x00007FF6A0B0C0D0,
         Api::Dxgi},
        {"dxgi 32-bit: a 4-byte pointer, flags after it",
         {kDxgiProvider, 42, 10, 5, 0x0A0B0C0D, kDxgiPresentTest << 1, true},
         true,
         0x0A0B0C0D,
         Api::Dxgi},
        {"test present", {kDxgiProvider, 42, 10, 5, 0x1000, kDxgiPresentTest}, false},
        {"32-bit test present", {kDxgiProvider, 42, 10, 5, 0x1000, kDxgiPresentTest, true}, false},
        {"present stop", {kDxgiProvider, 43, 10, 5, 0x1000, 0}, false},
        {"kernel provider, same id", {other, 42, 10, 5, 0x1000, 0}, false},
        {"d3d9", {kD3d9Provider, 1, 10, 5, 0x2000, 0}, true, 0x2000, Api::D3d9},
        {"d3d9 32-bit", {kD3d9Provider, 1, 10, 5, 0x2000, 0, true}, true, 0x2000, Api::D3d9},
        // Shorter than swap chain + Flags + SyncInterval: not read past its end.
        {"dxgi cut short", {kDxgiProvider, 42, 10, 5, 0x1000, 0, false, 13}, false},
        {"dxgi just whole",
         {kDxgiProvider, 42, 10, 5, 0x1000, 0, false, 8},
         true,
         0x1000,
         Api::Dxgi},
        {"d3d9 cut short", {kD3d9Provider, 1, 10, 5, 0x2000, 0, true, 1}, false},
    };
    for (const auto& c : cases) {
        const auto p = presentOf(c.rec.r);
        // Fatal on a mismatch, since the lines below read through p.
        ASSERT_EQ(p.has_value(), c.present) << c.what;
        if (!p) continue;
        EXPECT_EQ(p->swapChain, c.chain) << c.what;
        EXPECT_EQ(p->api, c.api) << c.what;
        EXPECT_EQ(p->pid, 10u) << c.what;
    }
}

TEST(FpsEvents, TheTallyKeepsTheGamesBusiestSwapChainInABoundedBuffer) {
    const std::uint32_t game[] = {100, 200};  // the launcher and the game
    // The second argument bounds the presents kept, over all swap chains together.
    PresentTally tally(game, 1000);
    const std::int64_t tick = 10'000'000 / 100;  // 100 FPS on a 10 MHz counter
    // Each round sends one present of the game, one of a process not listed and one test present;
    // every tenth round adds one of the launcher.
    for (int i = 0; i < 300; ++i) {
        tally.onEvent(Record(kDxgiProvider, 42, 200, i * tick, 0xB, 0).r);  // the game
        if (i % 10 == 0) tally.onEvent(Record(kDxgiProvider, 42, 100, i * tick, 0xA, 0).r);
        tally.onEvent(Record(kDxgiProvider, 42, 300, i * tick, 0xC, 0).r);  // the browser
        tally.onEvent(Record(kDxgiProvider, 42, 200, i * tick, 0xB, kDxgiPresentTest).r);
    }
    // 300 from the game and 30 from the launcher. The browser's and the test presents are not
    // counted.
    EXPECT_EQ(tally.seen(), 330u);
    EXPECT_FALSE(tally.cut());
    const auto chain = tally.busiest(10'000'000);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->pid, 200u);
    // A frame is the gap between two presents, so 300 presents give 299 frames, each 100'000 ticks
    // of a 10 MHz counter, or 10 ms.
    ASSERT_EQ(chain->frameMs.size(), 299u);
    EXPECT_DOUBLE_EQ(chain->frameMs.front(), 10.0);

    // Beyond the buffer the capture is cut, never grown.
    for (int i = 300; i < 2000; ++i)
        tally.onEvent(Record(kDxgiProvider, 42, 200, i * tick, 0xB, 0).r);
    EXPECT_TRUE(tally.full());
    // The launcher's 30 presents hold part of the 1000 places, leaving 970 for the game and so 969
    // gaps.
    EXPECT_EQ(tally.busiest(10'000'000)->frameMs.size(), 1000u - 30 - 1);
    PresentTally lost(game);
    // Lost events mark the capture as cut even though the buffer is empty.
    lost.onLost(3);
    EXPECT_TRUE(lost.cut());
}

// A trace that delivers its records as soon as it starts (on the capture's own thread).
struct ScriptedTrace final : FrameTrace {
    std::vector<Record> records;
    // When not empty, start fails with this text and no session is made.
    std::string refuse;
    int starts = 0, stops = 0, leftovers = 0;
    std::uint64_t lost = 0;

    // Counts the end of a session once, however it comes: an explicit stop followed by the
    // destructor adds one to stops. It holds a reference to the trace, which must outlive it.
    struct Session final : TraceSession {
        ScriptedTrace& t;
        bool stopped = false;
        explicit Session(ScriptedTrace& trace) : t(trace) {}
        ~Session() override { (void)stop(); }
        std::uint64_t stop() override {
            if (!stopped) ++t.stops;
            stopped = true;
            return t.lost;
        }
    };
    bool stopLeftover() override {
        ++leftovers;
        return false;
    }
    // A refusal returns before any session exists, so stops stays 0. Otherwise all the records
    // reach the sink before start returns, whatever their timestamps say.
    Result<std::unique_ptr<TraceSession>> start(TraceSink& sink) override {
        if (!refuse.empty()) return fail(refuse);
        ++starts;
        for (const auto& r : records) sink.onEvent(r.r);
        return std::unique_ptr<TraceSession>(std::make_unique<Session>(*this));
    }
    // Ticks are microseconds, the unit game() counts in.
    std::int64_t ticksPerSecond() override { return 1'000'000; }
    std::optional<bool> onBattery() override { return false; }

    void game(std::uint32_t pid, double fps, double seconds) {
        // The step is cut to whole ticks: 60 FPS gives 16'666, which is 60.002 FPS and still
        // rounds to 60.
        const auto step = std::int64_t(1'000'000 / fps);
        for (int i = 0; i < int(fps * seconds); ++i)
            records.emplace_back(kDxgiProvider, 42, pid, i * step, 0x77, 0);
    }
};

TEST(FpsCapture, EveryWayOutStopsTheSessionAndOnlyMeasuredFramesGiveFigures) {
    fakes::FakeClock clock;
    ScriptedTrace trace;
    // Both pid callbacks read this vector by reference, so changing it changes what the next
    // capture sees.
    std::vector<std::uint32_t> running{42};
    std::vector<std::string> lines;
    CaptureDeps deps{trace, clock, [&] { return running; }, [&] { return running; },
                     [&](std::string_view, std::string_view t) { lines.emplace_back(t); }};

    trace.game(42, 60, 30);
    auto c = capture(deps, 30);
    ASSERT_TRUE(c) << c.error().message;
    // 30 s at 60 FPS are 1800 presents, hence 1799 gaps.
    EXPECT_EQ(c->frames, 1799u);
    EXPECT_EQ(c->figures.media.value, 60);
    EXPECT_EQ(c->seconds, 30);
    EXPECT_EQ(c->api, Api::Dxgi);
    EXPECT_FALSE(c->cut);
    EXPECT_FALSE(c->closed);
    EXPECT_EQ(trace.stops, 1);
    // The capture looks for a leftover session once, even when there is none to stop.
    EXPECT_EQ(trace.leftovers, 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Faltam 20 s"), lines.end());

    // set changes one thing in a fresh setup, and stops is how many sessions must have been ended.
    // Only the cases that never get a session, refused and game not running, expect 0. One present
    // per second for 30 s gives the 29 frames named in the message.
    struct Case {
        const char* what;
        std::function<void()> set;
        std::string error;  // empty: measured
        int stops;
    } cases[] = {
        {"no present (Wine, a minimized or Vulkan game)", [&] { trace.records.clear(); },
         "nenhum quadro do jogo chegou em 5 s", 1},
        {"other processes' presents only", [&] { trace.game(7, 60, 30); },
         "nenhum quadro do jogo chegou", 1},
        {"too few frames", [&] { trace.game(42, 1, 30); }, "só 29 quadros", 1},
        {"refused", [&] { trace.refuse = "acesso negado"; },
         "o Windows não deixou medir: acesso negado", 0},
        {"game not running", [&] { running.clear(); }, "o jogo não está aberto", 0},
        {"events lost", [&] { trace.game(42, 60, 30), trace.lost = 2; }, "", 1},
    };
    for (const auto& cs : cases) {
        // Everything a case may have changed is put back first. Without refilling running, the
        // case after "game not running" would find no game either.
        trace.records.clear();
        trace.refuse.clear();
        trace.stops = 0;
        trace.lost = 0;
        running = {42};
        cs.set();
        auto r = capture(deps, 30);
        EXPECT_EQ(trace.stops, cs.stops) << cs.what;
        if (cs.error.empty()) {
            ASSERT_TRUE(r) << cs.what;
            // Lost events do not void the measurement: it still gives figures but is marked as
            // cut.
            EXPECT_TRUE(r->cut) << cs.what;
        } else {
            ASSERT_FALSE(r) << cs.what;
            EXPECT_NE(r.error().message.find(cs.error), std::string::npos) << r.error().message;
        }
    }

    // The game closes 10 s into a 60 s capture: what was seen is measured, and said so.
    trace.records.clear();
    trace.game(42, 144, 10);
    running = {42};
    int polls = 0;
    // The first four polls find the game and the fifth finds nothing. Only this callback is
    // replaced; the other still returns running.
    deps.runningPids = [&] { return ++polls >= 5 ? std::vector<std::uint32_t>{} : running; };
    const auto start = clock.nowMs();
    c = capture(deps, 60);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->closed);
    // The capture ends when the game is found gone, not after the 60 s asked for.
    EXPECT_EQ(clock.nowMs() - start, 10'000);
    EXPECT_EQ(c->figures.media.value, 144);
}

// Builds a capture whose fields agree with each other: 30 s at 60 FPS give the 1800 frames that
// the damaged texts below look for. Figures and chart come from the same series.
Kept kept(std::int64_t quando, double fps) {
    Kept k;
    k.quando = quando;
    const auto f = frames(fps, 30, 1);
    k.c.figures = frameFigures(f);
    k.c.chart = chartPoints(f, kChartPoints);
    k.c.frames = f.size();
    k.c.seconds = 30;
    k.c.asked = 30;
    k.c.api = Api::Dxgi;
    k.processo = "cs2.exe";
    k.ajustes = {"jogos"};
    k.modoJogo = true;
    k.hz = 144;
    return k;
}

TEST(FpsStore, CapturesAreKeptBoundedAndCheckedWhenReadBack) {
    std::vector<Kept> all;
    // The captures run from 60 to 71 FPS with rising times, so each can be told apart when some
    // are dropped.
    for (int i = 0; i < 12; ++i) all = withNew(std::move(all), kept(1'700'000'000 + i, 60 + i));
    ASSERT_EQ(all.size(), kMaxKept);
    EXPECT_EQ(all.front().quando, 1'700'000'000);  // the first is the "antes" and stays
    // Compares whole captures, so every compared field must come through the text unchanged.
    EXPECT_EQ(parseCapturas(capturasText(all)), all);

    const std::string good = capturasText({kept(1'700'000'000, 60)});
    // Changes one fragment of a text that is otherwise good, so a rejection can only come from
    // that field. The fragment must match the writer's output exactly: if it is not found, replace
    // throws on npos.
    auto damaged = [&good](std::string_view from, std::string_view to) {
        std::string t = good;
        const auto at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    // The text holds a single capture, so rejecting it leaves an empty list. The last entry is one
    // byte over the size limit.
    for (const auto& bad : {
             damaged("\"api\":\"DirectX (DXGI)\"", "\"api\":\"Vulkan\""),
             damaged("\"processo\":\"cs2.exe\"", "\"processo\":\"..\\\\x.exe\""),
             damaged("\"pedido\":30", "\"pedido\":45"),
             damaged("\"hz\":144", "\"hz\":-1"),
             damaged("\"ajustes\":[\"jogos\"]", "\"ajustes\":[\"Jogos!\"]"),
             damaged("\"quadros\":1800", "\"quadros\":5"),
             damaged("\"bateria\":null", "\"bateria\":\"sim\""),
             damaged("\"media\":60.0", "\"media\":1e300"),
             std::string(kMaxFileBytes + 1, ' '),
         })
        EXPECT_TRUE(parseCapturas(bad).empty()) << bad.substr(0, 200);
}

TEST(FpsStore, OneCaptureGetsNoVerdictAndThePageMayPickThePair) {
    const std::vector<Kept> one{kept(1, 60)};
    EXPECT_TRUE(comparison(one, 0, 0).is_null());
    std::vector<Kept> three{kept(1, 60), kept(2, 61), kept(3, 90)};
    // The third capture has one setting more than the first, and aplicados must list just that
    // difference.
    three[2].ajustes = {"jogos", "hags"};
    const auto c = comparison(three, 0, 2);
    EXPECT_EQ(c["aplicados"], server::ordered_json::array({"hags"}));
    EXPECT_EQ(c["figuras"][0]["id"], "media");
    EXPECT_EQ(c["figuras"][0]["veredito"], "melhorou");
    // 60 to 61 FPS is under 2 %, inside the floor, although the pair itself is valid.
    EXPECT_EQ(comparison(three, 0, 1)["figuras"][0]["veredito"], "sem diferença medível");
    // Index 3 is one past the last capture, and a capture is not compared with itself: both give
    // null instead of a comparison.
    EXPECT_TRUE(comparison(three, 0, 3).is_null());
    EXPECT_TRUE(comparison(three, 1, 1).is_null());
}

TEST(FpsModule, TheGamesProcessesAndAMeasurementThatCannotBeMadeStoresNothing) {
    const games::Game* cs2 = games::gameByID("cs2");
    const games::Game* gtav = games::gameByID("gtav");
    ASSERT_TRUE(cs2 && gtav);
    EXPECT_TRUE(isGameProcess(*cs2, "CS2.EXE", "", ""));
    EXPECT_TRUE(isGameProcess(*gtav, "FiveM_GTAProcess.exe", "", ""));
    EXPECT_TRUE(
        isGameProcess(*cs2, "helper.exe", "D:\\Steam\\cs2\\bin\\helper.exe", "D:\\Steam\\cs2"));
    // The folder must match as a whole component: "D:\Steam\cs2" is also the start of
    // "D:\Steam\cs2x", which belongs to something else.
    EXPECT_FALSE(
        isGameProcess(*cs2, "helper.exe", "D:\\Steam\\cs2x\\helper.exe", "D:\\Steam\\cs2"));
    // An empty install folder must match nothing, though every path starts with an empty string.
    EXPECT_FALSE(isGameProcess(*cs2, "chrome.exe", "C:\\Chrome\\chrome.exe", ""));

    fakes::FakeFiles files;
    fakes::FakeClock clock;
    fakes::FakeProcesses procs;
    fakes::FakeRegistry reg;
    ProcessState state;
    state.appDir = "C:\\app";
    files.folder(state.appDir);
    run::ScriptFolder scripts{files, "C:\\app\\s_0", [] { return std::string(); }};
    games::Discovery discovery(
        {files, reg, [](const std::string&) { return std::string(); }, clock});
    std::vector<std::string> lines;
    auto emit = [&](std::string_view k, std::string_view t) {
        lines.push_back(std::string(k) + " " + std::string(t));
    };
    auto none = [] { return nlohmann::json::object(); };
    // The game is running for both modules below, so the first one cannot fail for lack of a
    // process.
    procs.start("cs2.exe", "D:\\Steam\\cs2\\cs2.exe");

    // The program of fakes has no event tracing (as Wine delivers nothing): it says why.
    const fakes::FakePlatform plain{{.clock = &clock, .files = &files, .procs = &procs}};
    FpsModule without(plain.services(state, scripts), discovery);
    EXPECT_FALSE(without.medirFps("cs2", 30, none, emit));
    // A failed measurement leaves neither a capture to read back nor a file on disk.
    EXPECT_TRUE(readCapturas(without.folder(), "cs2").empty());
    EXPECT_FALSE(files.exists("C:\\app\\fps_cs2.json"));

    ScriptedTrace trace;
    // The fake assigns the pid, so it is read back for the scripted presents to belong to the
    // running process.
    const auto pid = procs.snapshot().back().pid;
    trace.game(pid, 60, 30);
    const fakes::FakePlatform real{
        {.reg = &reg, .clock = &clock, .files = &files, .procs = &procs, .frames = &trace}};
    FpsModule module(real.services(state, scripts), discovery);
    // Drops the lines of the failed attempt, so the last line checked comes from this run.
    lines.clear();
    ASSERT_TRUE(module.medirFps("cs2", 30, none, emit));
    EXPECT_EQ(lines.back(), "ok [OK] Medição de FPS salva");
    const auto k = readCapturas(module.folder(), "cs2");
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].processo, "cs2.exe");
    // The scripted trace reports mains power, so the stored value is a known false and not unset.
    EXPECT_EQ(k[0].bateria, false);
    EXPECT_FALSE(module.medirFps("jogoquenaoexiste", 30, none, emit));
}

}  // namespace
}  // namespace raz::fps
