#include "games/rewrite.hpp"

#include "core/text.hpp"

namespace raz::games {
namespace {

bool alnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool keyChar(char c, LineKind kind) {
    if (alnum(c) || c == '_') return true;
    if (c == ':') return kind == LineKind::Eq;
    return kind != LineKind::Xml && (c == '.' || c == '-');
}

// \s as the pattern syntax has it.
std::size_t skipSpace(std::string_view s, std::size_t i) {
    while (i < s.size() && isAsciiSpace(s[i])) ++i;
    return i;
}

// "kv": (\s*")([^"]+)("\s+")([^"]*)(".*)
std::optional<SettingLine> matchKv(std::string_view s) {
    std::size_t i = skipSpace(s, 0);
    if (i >= s.size() || s[i] != '"') return std::nullopt;
    const std::size_t keyBegin = ++i;
    const std::size_t keyEnd = s.find('"', keyBegin);
    if (keyEnd == std::string_view::npos || keyEnd == keyBegin) return std::nullopt;
    i = skipSpace(s, keyEnd + 1);
    if (i == keyEnd + 1 || i >= s.size() || s[i] != '"') return std::nullopt;
    const std::size_t valueBegin = i + 1;
    const std::size_t valueEnd = s.find('"', valueBegin);
    if (valueEnd == std::string_view::npos) return std::nullopt;
    return SettingLine{s.substr(keyBegin, keyEnd - keyBegin), valueBegin, valueEnd};
}

// "eq", "colon": (\s*)([A-Za-z0-9_.\-]+)(\s*SEP\s*)(.*)
std::optional<SettingLine> matchAssign(std::string_view s, LineKind kind, char sep) {
    const std::size_t keyBegin = skipSpace(s, 0);
    std::size_t i = keyBegin;
    while (i < s.size() && keyChar(s[i], kind)) ++i;
    if (i == keyBegin) return std::nullopt;
    const std::size_t keyEnd = i;
    i = skipSpace(s, i);
    if (i >= s.size() || s[i] != sep) return std::nullopt;
    const std::size_t valueBegin = skipSpace(s, i + 1);
    return SettingLine{s.substr(keyBegin, keyEnd - keyBegin), valueBegin, s.size()};
}

// "xml": (\s*<)([A-Za-z0-9_]+)(\s+value=")([^"]*)(".*)
std::optional<SettingLine> matchXml(std::string_view s) {
    std::size_t i = skipSpace(s, 0);
    if (i >= s.size() || s[i] != '<') return std::nullopt;
    const std::size_t keyBegin = ++i;
    while (i < s.size() && keyChar(s[i], LineKind::Xml)) ++i;
    if (i == keyBegin) return std::nullopt;
    const std::size_t keyEnd = i;
    i = skipSpace(s, i);
    constexpr std::string_view attr = "value=\"";
    if (i == keyEnd || s.substr(i, attr.size()) != attr) return std::nullopt;
    const std::size_t valueBegin = i + attr.size();
    const std::size_t valueEnd = s.find('"', valueBegin);
    if (valueEnd == std::string_view::npos) return std::nullopt;
    return SettingLine{s.substr(keyBegin, keyEnd - keyBegin), valueBegin, valueEnd};
}

// The key as the values table holds it: white space trimmed, ASCII letters lower-cased.
// Keys longer than any listed one are not looked up.
bool lookupKey(std::string_view key, std::string& out) {
    std::size_t b = 0, e = key.size();
    while (b < e && isAsciiSpace(key[b])) ++b;
    while (e > b && isAsciiSpace(key[e - 1])) --e;
    if (e - b > 64) return false;
    out.assign(key.substr(b, e - b));
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return true;
}

// A plain decimal number ("-1", "2", "0.500000"), at most 32 characters; nothing otherwise.
std::optional<double> number(std::string_view s) {
    if (s.empty() || s.size() > 32) return std::nullopt;
    std::size_t i = s[0] == '-' ? 1 : 0;
    bool digits = false, dot = false;
    double whole = 0, divisor = 1;  // "2.000000" is 2000000 / 1000000, exactly 2
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.' && !dot) {
            dot = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (dot) divisor *= 10;
            whole = whole * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    return (s[0] == '-' ? -whole : whole) / divisor;
}

// ASCII letters compared without their case: "FALSE" is already "False" to the game.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool isQuotedValue(std::string_view v) {
    return v.size() >= 2 && v.front() == '"' && v.back() == '"';
}

// The value the line gets: the preset's, quoted where the game quoted it, or the old one where
// it is already the preset's in another letter case or under the preset's ceiling.
std::string newValue(std::string_view old, const PresetValue& want, LineKind kind) {
    if (sameIgnoringCase(old, want.value)) return std::string(old);
    if (want.atMost) {
        const auto have = number(old), most = number(want.value);
        if (have && most && *have <= *most) return std::string(old);
    }
    if ((kind == LineKind::Eq || kind == LineKind::Colon) && isQuotedValue(old) &&
        !isQuotedValue(want.value))
        return '"' + want.value + '"';
    return want.value;
}

std::string shown(std::string_view v) {
    if (v.size() <= kMaxShownValue) return std::string(v);
    std::size_t cut = kMaxShownValue;  // not inside a UTF-8 sequence
    while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;
    return std::string(v.substr(0, cut)) + "…";
}

}  // namespace

std::optional<LineKind> lineKind(std::string_view name) {
    if (name == "kv") return LineKind::Kv;
    if (name == "eq") return LineKind::Eq;
    if (name == "colon") return LineKind::Colon;
    if (name == "xml") return LineKind::Xml;
    return std::nullopt;
}

std::optional<SettingLine> matchSetting(std::string_view line, LineKind kind) {
    switch (kind) {
        case LineKind::Kv:
            return matchKv(line);
        case LineKind::Eq:
            return matchAssign(line, kind, '=');
        case LineKind::Colon:
            return matchAssign(line, kind, ':');
        case LineKind::Xml:
            return matchXml(line);
    }
    return std::nullopt;
}

Rewritten rewriteConfig(std::string_view text, LineKind kind, const PresetValues& values) {
    Rewritten out;
    out.text.reserve(text.size() + 64);
    std::string key;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(start, end - start);
        std::string_view cr;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            cr = "\r";
        }
        const PresetValue* want = nullptr;
        const std::optional<SettingLine> m = matchSetting(line, kind);
        if (m && lookupKey(m->key, key))
            if (auto it = values.find(key); it != values.end()) want = &it->second;
        const std::string_view old =
            want ? line.substr(m->valueBegin, m->valueEnd - m->valueBegin) : std::string_view();
        const std::string value = want ? newValue(old, *want, kind) : std::string();
        if (want) ++out.found;
        if (want && old != value) {
            out.text.append(line.substr(0, m->valueBegin));
            out.text.append(value);
            out.text.append(line.substr(m->valueEnd));
            out.text.append(cr);
            ++out.changed;
            out.changes.push_back({std::string(m->key), shown(old), value});
        } else {
            out.text.append(text.substr(start, end - start));
        }
        if (nl == std::string_view::npos) break;
        out.text += '\n';
        start = nl + 1;
    }
    return out;
}

}  // namespace raz::games
