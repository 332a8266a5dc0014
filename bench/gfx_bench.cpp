// The graphics presets' line rewrite on a 1 MiB configuration of each line format (MB/s): a
// real file is a few KiB, so this is the headroom against a huge or hostile one.
#include <benchmark/benchmark.h>

#include <string>

#include "games/rewrite.hpp"

namespace {

using raz::games::LineKind;

const raz::games::PresetValues kValues = {
    {"sg.shadowquality", "0"},       {"sg.texturequality", "2"}, {"busevsync", "False"},
    {"setting.shadow_quality", "0"}, {"setting.cpu_level", "0"}, {"tessellation", "0"},
    {"shadowquality", "0"},          {"renderdistance", "8"},    {"ao", "false"}};

// One block of the format, repeated to 1 MiB: section lines, settings in the preset (rewritten)
// and settings that are not.
std::string mebibyte(LineKind kind) {
    std::string block;
    switch (kind) {
        case LineKind::Eq:
            block =
                "[ScalabilityGroups]\r\nsg.ResolutionQuality=100\r\nsg.ShadowQuality=3\r\n"
                "sg.TextureQuality=3\r\nbUseVSync=True\r\nLastUserConfirmedResolutionSizeX="
                "1920\r\n";
            break;
        case LineKind::Kv:
            block =
                "\t\"setting.cpu_level\"\t\t\"2\"\n\t\"setting.shadow_quality\"\t\t\"3\"\n"
                "\t\"setting.defaultres\"\t\t\"1920\"\n\t\"setting.fullscreen\"\t\t\"1\"\n";
            break;
        case LineKind::Xml:
            block =
                "    <Tessellation value=\"2\" />\r\n    <ShadowQuality value=\"3\" />\r\n"
                "    <ScreenWidth value=\"1920\" />\r\n  </graphics>\r\n";
            break;
        case LineKind::Colon:
            block =
                "renderDistance:12\nao:true\nguiScale:2\nlang:pt_br\nkey_key.jump:key.keyboard."
                "space\n";
            break;
    }
    std::string text;
    while (text.size() < (1u << 20)) text += block;
    return text;
}

void rewrite(benchmark::State& state, LineKind kind) {
    const std::string text = mebibyte(kind);
    for (auto _ : state) {
        auto r = raz::games::rewriteConfig(text, kind, kValues);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(rewrite, eq_1MiB, LineKind::Eq)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rewrite, kv_1MiB, LineKind::Kv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rewrite, xml_1MiB, LineKind::Xml)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rewrite, colon_1MiB, LineKind::Colon)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
