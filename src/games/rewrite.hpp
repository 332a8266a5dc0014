// Rewriting a game's configuration text line by line: only the values of the listed settings
// change, every other byte stays. Four line formats; a setting line is recognised by a fixed
// shape (below, written as the regular expression it is equivalent to) matched in one pass
// without a regular expression, so a line of any length costs linear time and no stack.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace raz::games {

enum class LineKind {
    Kv,     // ^(\s*")([^"]+)("\s+")([^"]*)(".*)$            Valve's "key"  "value"
    Eq,     // ^(\s*)([A-Za-z0-9_.\-]+)(\s*=\s*)(.*)$        ini files
    Colon,  // ^(\s*)([A-Za-z0-9_.\-]+)(\s*:\s*)(.*)$        Minecraft's options.txt
    Xml,    // ^(\s*<)([A-Za-z0-9_]+)(\s+value=")([^"]*)(".*)$  <Name value="..." />
};

// "kv", "eq", "colon", "xml".
std::optional<LineKind> lineKind(std::string_view name);

// Setting key (lower-case) -> the value written.
using PresetValues = std::map<std::string, std::string, std::less<>>;

// Where the parts of a setting line are (a line without its "\r"): group 2 is the key; the
// value is replaced by [valueBegin, valueEnd). For "eq" and "colon" valueEnd is the end of the
// line (what follows the separator goes); for "kv" and "xml" the rest after the value stays.
struct SettingLine {
    std::string_view key;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};
std::optional<SettingLine> matchSetting(std::string_view line, LineKind kind);

struct Rewritten {
    std::string text;
    int changed = 0;  // lines rewritten
};

// Every line whose key (trimmed, lower-cased) is in values gets that value, however often the
// key occurs; nothing is added. Lines split at "\n"; a line's own "\r" is kept, as is a missing
// final line break. A line already at its value is not counted.
Rewritten rewriteConfig(std::string_view text, LineKind kind, const PresetValues& values);

}  // namespace raz::games
