// A plain model of the output line splitter, for tests and the fuzzer: every line of the
// whole output, without the carriage return before its line feed, cut to the limit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace raz::fakes {

inline std::vector<std::string> referenceLines(std::string_view in, std::size_t max) {
    std::vector<std::string> out;
    while (!in.empty()) {
        const auto nl = in.find('\n');
        std::string_view line = in.substr(0, nl);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.emplace_back(line.substr(0, max));
        if (nl == std::string_view::npos) break;
        in.remove_prefix(nl + 1);
    }
    return out;
}

}  // namespace raz::fakes
