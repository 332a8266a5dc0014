// UTF-8 <-> UTF-16 conversion for everything that crosses into Windows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace raz {

// The UTF-8 sequence that starts at s[i]: its code point and its length in bytes; size 0
// when no valid sequence (shortest form, no surrogate, at most U+10FFFF) starts there.
struct CodePoint {
    char32_t value = 0;
    std::size_t size = 0;
};
CodePoint codePointAt(std::string_view s, std::size_t i);

// Invalid UTF-8 sequences become U+FFFD; characters outside the basic plane become
// surrogate pairs.
std::u16string toUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string toUtf8(std::u16string_view utf16);
bool isValidUtf8(std::string_view bytes);
// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t cp);

// Text as the bytes Windows stores and PowerShell's -EncodedCommand takes: UTF-16LE, low byte
// first, no byte-order mark, no terminating zero.
std::string toUtf16le(std::string_view utf8);
// UTF-16LE bytes as UTF-8 text; an odd last byte is ignored.
std::string fromUtf16le(std::string_view bytes);
// The same, ending at the first zero unit: a string as the registry stores it.
std::string fromUtf16leUntilZero(std::string_view bytes);

}  // namespace raz
