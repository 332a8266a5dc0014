// Throughput of the command-output path: decoding (valid UTF-8 and code page 850) and the
// line splitter, each over 1 MiB, reported in bytes per second.
#include <benchmark/benchmark.h>

#include <string>

#include "run/command.hpp"
#include "run/decode.hpp"
#include "run/lines.hpp"

namespace {

constexpr std::size_t kSize = 1 << 20;

// Console output as tools write it: Portuguese lines of 40 to 80 characters.
std::string sample(bool cp850) {
    const std::string lines[] = {
        cp850 ? "Configura\x87\xC6o do sistema conclu\xA1"
                "da com \x88xito."
              : "Configuração do sistema concluída com êxito.",
        "Removendo arquivos temporários de C:\\Users\\jogador\\AppData\\Local\\Temp",
        "SUCCESS: The process \"OneDrive.exe\" with PID 4312 has been terminated.",
        cp850 ? "A opera\x87\xC6o foi conclu\xA1"
                "da com \x88xito."
              : "A operação foi concluída com êxito.",
    };
    std::string out;
    for (std::size_t i = 0; out.size() < kSize; ++i) out += lines[i % 4] + "\r\n";
    out.resize(kSize);
    return out;
}

void DecodeUtf8(benchmark::State& state) {
    const std::string in = sample(false);
    for (auto _ : state) benchmark::DoNotOptimize(raz::run::decode(in));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(DecodeUtf8);

void DecodeCp850(benchmark::State& state) {
    const std::string in = sample(true);
    for (auto _ : state) benchmark::DoNotOptimize(raz::run::decode(in));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(DecodeCp850);

// The splitter alone, fed in the 64 KiB pieces the pipe reader uses.
void LineSplitter(benchmark::State& state) {
    const std::string in = sample(false);
    for (auto _ : state) {
        raz::run::LineSplitter s;
        std::size_t n = 0;
        auto sink = [&](std::string_view line) { n += line.size(); };
        for (std::size_t at = 0; at < in.size(); at += 64 * 1024)
            s.feed(std::string_view(in).substr(at, 64 * 1024), sink);
        s.finish(sink);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(LineSplitter);

// What streamCmd does with every byte: split, decode, filter and trim each line.
void OutputLines(benchmark::State& state) {
    const std::string in = sample(state.range(0) != 0);
    const raz::run::Emitter emit = [](std::string_view, std::string_view line) {
        benchmark::DoNotOptimize(line.data());
    };
    for (auto _ : state) {
        raz::run::LineSplitter s;
        auto sink = [&](std::string_view line) { raz::run::emitOutputLine(line, emit); };
        for (std::size_t at = 0; at < in.size(); at += 64 * 1024)
            s.feed(std::string_view(in).substr(at, 64 * 1024), sink);
        s.finish(sink);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(OutputLines)->Arg(0)->Arg(1)->ArgName("cp850");

}  // namespace

BENCHMARK_MAIN();
