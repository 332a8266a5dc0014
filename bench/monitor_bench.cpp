// The process sampler's own cost per sample at 300 processes on the scripted table (the
// snapshot and the process queries of Windows aside): full and slow samples, with every path
// already cached and with none (every process opened, none with a path to cache).
#include <benchmark/benchmark.h>

#include "fakes/fake_clock.hpp"
#include "fakes/fake_processes.hpp"
#include "monitor/vigia.hpp"

namespace {

using namespace raz;

struct Machine {
    fakes::FakeProcesses table;
    fakes::FakeClock clock;
    monitor::Vigia vigia{table, clock, monitor::prefixoWindows("C:\\Windows")};

    // 300 processes: a third under the Windows folder, a few system names, the rest programs
    // in their own folders; without paths when `pathless`.
    explicit Machine(bool pathless) {
        const std::uint32_t explorer = table.start("explorer.exe", "C:\\Windows\\explorer.exe", 4);
        for (int i = 1; i < 300; ++i) {
            const std::string name = "Programa" + std::to_string(i) + ".exe";
            std::string path =
                i % 3 == 0 ? "C:\\Windows\\System32\\" + name
                           : "C:\\Program Files\\Fornecedor " + std::to_string(i) + "\\" + name;
            if (pathless) path.clear();
            table.start(i % 50 == 0 ? "svchost.exe" : name, path, explorer);
        }
        vigia.amostra(true);
    }
};

void run(benchmark::State& state, bool full, bool pathless) {
    Machine m(pathless);
    for (auto _ : state) {
        m.clock.advance(3000);
        m.table.pass(3000);
        m.vigia.amostra(full);
    }
    state.SetItemsProcessed(state.iterations() * 300);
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
