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
#include <vector>

namespace raz::games {

enum class LineKind {
    Kv,     // ^(\s*")([^"]+)("\s+")([^"]*)(".*)$            Valve's "key"  "value"
    Eq,     // ^(\s*)([A-Za-z0-9_.:\-]+)(\s*=\s*)(.*)$       ini files (Valorant's keys hold "::")
    Colon,  // ^(\s*)([A-Za-z0-9_.\-]+)(\s*:\s*)(.*)$        Minecraft's options.txt
    Xml,    // ^(\s*<)([A-Za-z0-9_]+)(\s+value=")([^"]*)(".*)$  <Name value="..." />
};

// "kv", "eq", "colon", "xml".
std::optional<LineKind> lineKind(std::string_view name);

// The value a preset writes for one setting. An "at most" value is a ceiling on a quality level:
// a number already at or below it stays as the player set it, so a preset never raises a
// level the player had lowered further.
struct PresetValue {
    std::string value;
    bool atMost = false;
    PresetValue(const char* v) : value(v) {}  // NOLINT: tables list plain values
    PresetValue(std::string v, bool most) : value(std::move(v)), atMost(most) {}
};
inline PresetValue atMost(const char* v) {
    return PresetValue(v, true);
}

// Setting key (lower-case) -> the value written.
using PresetValues = std::map<std::string, PresetValue, std::less<>>;

// Where the parts of a setting line are (a line without its "\r"): group 2 is the key; the
// value is replaced by [valueBegin, valueEnd). For "eq" and "colon" valueEnd is the end of the
// line (what follows the separator goes); for "kv" and "xml" the rest after the value stays.
struct SettingLine {
    std::string_view key;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};
std::optional<SettingLine> matchSetting(std::string_view line, LineKind kind);

// One setting line rewritten: its key as the file spells it, the value it had and the new one.
struct Change {
    std::string key;
    std::string from;
    std::string to;
};

struct Rewritten {
    std::string text;
    int changed = 0;              // lines rewritten
    int found = 0;                // setting lines whose key the preset lists, changed or not
    std::vector<Change> changes;  // one per line rewritten, in file order
};

// A value longer than this is shown cut in a Change (a value of a game's file is outside input).
inline constexpr std::size_t kMaxShownValue = 120;

// Every line whose key (trimmed, lower-cased) is in values gets that value, however often the
// key occurs; nothing is added. Lines split at "\n"; a line's own "\r" is kept, as is a missing
// final line break. A line already at its value (in any letter case), or under its "at most"
// ceiling, is not counted. In "eq" and "colon" files a value the game wrote in double quotes is
// written quoted.
Rewritten rewriteConfig(std::string_view text, LineKind kind, const PresetValues& values);

}  // namespace raz::games
