// The sampler benchmarks' machine: 300 processes on the scripted table, and the loop that
// samples it every 3 seconds of fake time.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "fakes/fake_clock.hpp"
#include "fakes/fake_processes.hpp"
#include "monitor/vigia.hpp"

namespace raz::bench {

// A third under the Windows folder, a few system names, the rest programs in their own
// folders, none of them a game; without paths when `pathless`.
inline void fillTable(fakes::FakeProcesses& table, bool pathless) {
    const std::uint32_t explorer = table.start("explorer.exe", "C:\\Windows\\explorer.exe", 4);
    for (int i = 1; i < 300; ++i) {
        const std::string name = "Programa" + std::to_string(i) + ".exe";
        std::string path = i % 3 == 0
                               ? "C:\\Windows\\System32\\" + name
                               : "C:\\Program Files\\Fornecedor " + std::to_string(i) + "\\" + name;
        if (pathless) path.clear();
        table.start(i % 50 == 0 ? "svchost.exe" : name, path, explorer);
    }
}

inline void runSamples(benchmark::State& state, fakes::FakeClock& clock,
                       fakes::FakeProcesses& table, monitor::Vigia& vigia, bool full) {
    for (auto _ : state) {
        clock.advance(3000);
        table.pass(3000);
        vigia.amostra(full);
    }
    state.SetItemsProcessed(state.iterations() * 300);
}

}  // namespace raz::bench
