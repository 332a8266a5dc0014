// Text helpers shared by every module: trimming, lower case, comparing without case.
#pragma once

#include <string>
#include <string_view>

namespace raz {

// White space (Unicode's) removed at both ends.
std::string_view trimSpace(std::string_view text);

// Unicode's simple lower-case mapping of the letters of the Latin, Greek and Cyrillic
// scripts (and the Kelvin and Ångström signs); other characters and invalid bytes unchanged.
std::string lowerText(std::string_view text);
// The same, appended to out (a caller that lowers many texts keeps one buffer).
void appendLower(std::string& out, std::string_view text);

// Only the ASCII letters lowered, every other byte as it is: how Windows' file names and
// registry names are folded for comparing.
std::string asciiLowered(std::string_view text);

// Equal when the ASCII letters are compared without case, every other byte as it is: for
// names that Windows and HTTP compare that way (headers, device names, switches).
bool equalsNoCase(std::string_view a, std::string_view b);

// The six ASCII white-space characters (what isspace accepts in the C locale), with no locale.
inline bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Hexadecimal digits, in either case: one character, and n of them from `at` (false when the
// text ends sooner). Tool output is read by hand rather than with regular expressions: those
// recurse per character, and a tool's output has no length limit.
bool isHexDigit(char c);
bool hexRun(std::string_view text, std::size_t at, std::size_t n);
// A GUID written 8-4-4-4-12 (hexadecimal digits in either case, no braces): the whole text,
// and the first one inside a text (empty when there is none).
bool isGuid(std::string_view text);
std::string_view firstGuid(std::string_view text);

// A count with its words in the right number: "1 programa desligado", "5 programas desligados".
std::string countText(long long n, std::string_view one, std::string_view many);

}  // namespace raz
