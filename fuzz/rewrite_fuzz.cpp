// The configuration rewrite on arbitrary file bytes. The first byte chooses the line format.
// Whatever the bytes: lines that are not rewritten stay byte for byte, the number of lines and
// every line's ending are kept, the count is the number of lines that changed, and a second
// run changes nothing. Short lines are also matched against the patterns themselves.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "games/rewrite.hpp"

namespace {

using raz::games::LineKind;

std::vector<std::string_view> split(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = s.find('\n', start);
        if (nl == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, nl - start));
        start = nl + 1;
    }
}

bool endsCr(std::string_view line) {
    return !line.empty() && line.back() == '\r';
}

// Values that look like what files hold: digits, a word with letters of both cases, empty, a
// ceiling on a level, a key with "::".
const raz::games::PresetValues kValues = {
    {"a", "0"},     {"sg.shadowquality", "0"},        {"setting.x", "False"}, {"k_1", ""},
    {"b-c", "1.0"}, {"lvl", raz::games::atMost("2")}, {"e::q", "True"}};

const std::regex& pattern(LineKind kind) {
    static const std::regex kv(R"(^(\s*")([^"]+)("\s+")([^"]*)(".*)$)");
    static const std::regex eq(R"(^(\s*)([A-Za-z0-9_.:\-]+)(\s*=\s*)(.*)$)");
    static const std::regex colon(R"(^(\s*)([A-Za-z0-9_.\-]+)(\s*:\s*)(.*)$)");
    static const std::regex xml(R"(^(\s*<)([A-Za-z0-9_]+)(\s+value=")([^"]*)(".*)$)");
    switch (kind) {
        case LineKind::Kv:
            return kv;
        case LineKind::Eq:
            return eq;
        case LineKind::Colon:
            return colon;
        case LineKind::Xml:
            return xml;
    }
    return kv;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const LineKind kind = static_cast<LineKind>(data[0] % 4);
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto once = raz::games::rewriteConfig(in, kind, kValues);
    const auto before = split(in);
    const auto after = split(once.text);
    if (before.size() != after.size()) std::abort();
    int changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (endsCr(before[i]) != endsCr(after[i])) std::abort();
        if (before[i] == after[i]) continue;
        ++changed;
        // Only a setting line changes, and only from its value on.
        std::string_view line = before[i];
        if (endsCr(line)) line.remove_suffix(1);
        const auto m = raz::games::matchSetting(line, kind);
        if (!m || after[i].substr(0, m->valueBegin) != line.substr(0, m->valueBegin)) std::abort();
    }
    if (changed != once.changed) std::abort();

    const auto twice = raz::games::rewriteConfig(once.text, kind, kValues);
    if (twice.text != once.text || twice.changed != 0) std::abort();

    // The one-pass matcher against the pattern it stands for, where the pattern library can
    // take the line (short, without a "\r" that its "." refuses).
    for (auto line : before) {
        if (endsCr(line)) line.remove_suffix(1);
        if (line.size() > 200 || line.find('\r') != std::string_view::npos) continue;
        const std::string s(line);
        std::smatch m;
        const bool want = std::regex_match(s, m, pattern(kind));
        const auto got = raz::games::matchSetting(line, kind);
        if (want != got.has_value()) std::abort();
        if (want && (got->key != m.str(2) || got->valueBegin != std::size_t(m.position(4))))
            std::abort();
    }
    return 0;
}
