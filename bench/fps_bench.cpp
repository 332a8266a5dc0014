// What a capture costs the PC while the game runs: the event callback fed 300 presents a second
// of the game for 120 s (with a browser's 60 a second beside it, which the tally drops), then
// the figures and the chart made once at the end. The callback's processor time over the
// capture's 120 s is the share of one core the capture takes ("core_share_pct"); the tally's
// buffers are sized once, at the start, and never grow ("fixed_bytes").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <vector>

#include "fps/capture.hpp"
#include "fps/events.hpp"
#include "fps/figures.hpp"

namespace {

using namespace raz::fps;

constexpr int kSeconds = 120;
constexpr int kGameFps = 300;
constexpr int kBrowserFps = 60;
constexpr std::int64_t kTicks = 10'000'000;

// One DXGI present start of a 64-bit process, as the provider lays it out.
struct Shaped {
    std::uint8_t bytes[24] = {};
    EventRecord record;
    Shaped(std::uint32_t pid, std::uint64_t chain) {
        for (int i = 0; i < 8; ++i) bytes[i] = std::uint8_t(chain >> (8 * i));
        bytes[12] = 1;  // SyncInterval
        record = {kDxgiProvider, kDxgiPresentStart, 0x0240, pid, 0, {bytes, sizeof bytes}};
    }
};

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_Capture120sAt300Fps(benchmark::State& state) {
    const std::uint32_t game[] = {1200, 1204};
    Shaped gamePresent(1204, 0x7FF6A000), browserPresent(8000, 0x1000);
    const int total = kSeconds * kGameFps;
    double callback = 0, figuresTime = 0;
    for (auto _ : state) {
        PresentTally tally(game);
        const double t0 = threadCpuSeconds();
        for (int i = 0; i < total; ++i) {
            gamePresent.record.timestamp = std::int64_t(i) * kTicks / kGameFps + (i % 3) * 500;
            tally.onEvent(gamePresent.record);
            if (i % (kGameFps / kBrowserFps) == 0) {
                browserPresent.record.timestamp = gamePresent.record.timestamp;
                tally.onEvent(browserPresent.record);
            }
        }
        const double t1 = threadCpuSeconds();
        const auto chain = tally.busiest(kTicks);
        const auto figures = frameFigures(chain->frameMs);
        const auto chart = chartPoints(chain->frameMs, kChartPoints);
        benchmark::DoNotOptimize(figures);
        benchmark::DoNotOptimize(chart);
        callback += t1 - t0;
        figuresTime += threadCpuSeconds() - t1;
        if (chain->frameMs.size() != std::size_t(total - 1)) state.SkipWithError("frames lost");
    }
    const double n = double(state.iterations());
    state.counters["presents"] = double(total);
    state.counters["ns_per_present"] = callback / n / (total * 1.2) * 1e9;
    // The trace thread's share of one core while the game runs, and the figures' one-off cost.
    state.counters["core_share_pct"] = callback / n / kSeconds * 100;
    state.counters["figures_ms"] = figuresTime / n * 1000;
    state.counters["fixed_bytes"] = double(PresentTally::kDefaultFrames * 16);
}
BENCHMARK(BM_Capture120sAt300Fps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
