// The line splitter on arbitrary output arriving in arbitrary pieces, against a plain model:
// every line of the whole output, without the carriage return before its line feed, cut to
// the limit. The first two bytes choose the limit and the piece sizes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fakes/reference_lines.hpp"
#include "run/lines.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t max = 1 + data[0] % 64;
    std::uint32_t seed = data[1] | 1u;
    const std::string_view in(reinterpret_cast<const char*>(data + 2), size - 2);

    raz::run::LineSplitter splitter(max);
    std::vector<std::string> got;
    auto sink = [&](std::string_view line) {
        if (line.size() > max || line.find('\n') != std::string_view::npos) std::abort();
        got.emplace_back(line);
    };
    for (std::size_t at = 0; at < in.size();) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t piece = 1 + (seed >> 16) % (2 * max + 3);
        splitter.feed(in.substr(at, piece), sink);
        at += piece;
    }
    splitter.finish(sink);
    if (got != raz::fakes::referenceLines(in, max)) std::abort();
    return 0;
}
