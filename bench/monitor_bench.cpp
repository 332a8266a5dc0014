// The process sampler's own cost per sample at 300 processes on the scripted table (the
// snapshot and the process queries of Windows aside): full and slow samples, with every path
// already cached and with none (every process opened, none with a path to cache).
#include <benchmark/benchmark.h>

#include "sampler_table.hpp"

namespace {

using namespace raz;

struct Machine {
    fakes::FakeProcesses table;
    fakes::FakeClock clock;
    monitor::Vigia vigia{table, clock, monitor::prefixoWindows("C:\\Windows")};

    explicit Machine(bool pathless) {
        bench::fillTable(table, pathless);
        vigia.amostra(true);
    }
};

void run(benchmark::State& state, bool full, bool pathless) {
    Machine m(pathless);
    bench::runSamples(state, m.clock, m.table, m.vigia, full);
}

void BM_FullAllCached(benchmark::State& s) {
    run(s, true, false);
}
void BM_SlowAllCached(benchmark::State& s) {
    run(s, false, false);
}
void BM_FullNoneCached(benchmark::State& s) {
    run(s, true, true);
}
void BM_SlowNoneCached(benchmark::State& s) {
    run(s, false, true);
}

BENCHMARK(BM_FullAllCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlowAllCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullNoneCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlowNoneCached)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
