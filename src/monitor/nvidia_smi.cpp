#include "monitor/nvidia_smi.hpp"

#include <charconv>

#include "core/paths.hpp"
#include "core/text.hpp"

namespace raz::monitor {

std::optional<std::int64_t> iptr(std::string_view text) {
    text = trimSpace(text.substr(0, text.find('.')));
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), end, v);
    if (ec != std::errc() || at != end || text.empty()) return std::nullopt;
    return v;
}

std::optional<NvidiaReading> lerNvidia(std::string_view output) {
    output = trimSpace(output.substr(0, 4096));
    const std::string_view line = output.substr(0, output.find('\n'));
    std::vector<std::string_view> fields;
    for (std::string_view rest = line;;) {
        const auto comma = rest.find(',');
        std::string_view f = rest.substr(0, comma);
        while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
        fields.push_back(f);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (fields.size() < 7) return std::nullopt;
    return NvidiaReading{std::string(trimSpace(fields[0])),
                         iptr(fields[1]),
                         iptr(fields[2]),
                         iptr(fields[3]),
                         iptr(fields[4]),
                         iptr(fields[5]),
                         iptr(fields[6])};
}

std::string nvidiaSmi(const std::string& systemDir, const std::string& programFiles,
                      const std::function<bool(const std::string&)>& exists) {
    for (const auto& [base, rel] :
         {std::pair{systemDir, "nvidia-smi.exe"},
          std::pair{programFiles, "NVIDIA Corporation\\NVSMI\\nvidia-smi.exe"}}) {
        if (base.empty()) continue;
        std::string p = joinPath(base, rel);
        if (exists(p)) return p;
    }
    return {};
}

}  // namespace raz::monitor
