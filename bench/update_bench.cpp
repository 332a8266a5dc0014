// The update: the ZIP reader inflating a 50 MiB executable out of its package (MB/s of the
// executable), and versaoMaior on typical and long versions.
#include <benchmark/benchmark.h>

#include <random>

#include "fakes/zip_builder.hpp"
#include "update/update.hpp"
#include "update/version.hpp"
#include "update/zip.hpp"

namespace {

// An executable-like body: runs of code-like random bytes and of zeros, as a linker lays out
// sections, so that it compresses about as a real one does.
std::string exeLike(std::size_t size) {
    std::mt19937 rng(7);
    std::string s = "MZ";
    s.reserve(size);
    while (s.size() < size) {
        const std::size_t run = 256 + rng() % 4096;
        if (rng() % 3 == 0) {
            s.append(run, '\0');
        } else {
            for (std::size_t i = 0; i < run; ++i) s += static_cast<char>(rng() % 64);
        }
    }
    s.resize(size);
    return s;
}

void BM_ZipExecutable50MiB(benchmark::State& state) {
    const std::string exe = exeLike(50u << 20);
    const std::string zip =
        raz::fakes::buildZip({{"LEIA-ME.txt", "notas"}, {"bin/RAZ Edevuradov.exe", exe}});
    for (auto _ : state) {
        // What selfUpdate does with a package: the directory, the first ".exe", its bytes.
        auto archive = raz::update::ZipArchive::open(zip);
        const raz::update::ZipEntry* found = nullptr;
        for (const auto& e : archive->entries())
            if (!found && raz::update::isExeName(e.name)) found = &e;
        auto out = archive->read(*found, raz::update::kDownloadMaxBytes);
        if (!out || out->size() != exe.size()) state.SkipWithError("wrong executable");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * exe.size()));
    state.counters["zip_MiB"] = static_cast<double>(zip.size()) / (1 << 20);
}
BENCHMARK(BM_ZipExecutable50MiB)->Unit(benchmark::kMillisecond);

void BM_VersaoMaior(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(raz::update::versaoMaior("1.1.10", "1.1.3"));
        benchmark::DoNotOptimize(raz::update::versaoMaior(" 1.2.0-beta ", "1.2.0.0"));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_VersaoMaior);

void BM_VersaoMaiorLong(benchmark::State& state) {
    // A hostile manifest's version: 100,000 parts, compared in one pass.
    std::string a;
    for (int i = 0; i < 100000; ++i) a += "7.";
    for (auto _ : state) benchmark::DoNotOptimize(raz::update::versaoMaior(a, a));
}
BENCHMARK(BM_VersaoMaiorLong)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
