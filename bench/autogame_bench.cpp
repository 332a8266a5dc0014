// What the automatic Game Mode's watch adds to the process sampler: one slow and one full
// sample at 300 processes on the scripted table, without the watch, and with it on (the
// names handed to the watch's own thread, which looks them up against the game set).
#include <benchmark/benchmark.h>

#include <optional>

#include "autogame/autojogo.hpp"
#include "sampler_table.hpp"

namespace {

using namespace raz;

struct Machine {
    fakes::FakeProcesses table;
    fakes::FakeClock clock;
    monitor::Vigia vigia{table, clock, monitor::prefixoWindows("C:\\Windows")};
    autogame::AutoGame watch{autogame::AutoGameDeps{
        clock, [] { return std::int64_t(0); }, [](const std::string&) {},
        [] { return std::optional<winapi::MemStatus>(); }, []() -> Status { return {}; }}};
    autogame::Handoff entrega{watch};

    explicit Machine(bool watched) {
        bench::fillTable(table, false);
        if (watched) {
            watch.definir(true);
            entrega.iniciar();
            vigia.aoAmostrar(
                [this](std::vector<std::string> names) { entrega.entregar(std::move(names)); });
        }
        vigia.amostra(true);
    }
};

void run(benchmark::State& state, bool full, bool watched) {
    Machine m(watched);
    bench::runSamples(state, m.clock, m.table, m.vigia, full);
}

void BM_SlowSemVigia(benchmark::State& s) {
    run(s, false, false);
}
void BM_SlowComVigia(benchmark::State& s) {
    run(s, false, true);
}
void BM_FullSemVigia(benchmark::State& s) {
    run(s, true, false);
}
void BM_FullComVigia(benchmark::State& s) {
    run(s, true, true);
}

BENCHMARK(BM_SlowSemVigia)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlowComVigia)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullSemVigia)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullComVigia)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
