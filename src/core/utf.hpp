// UTF-8 <-> UTF-16 conversion for everything that crosses into Windows.
#pragma once

#include <string>
#include <string_view>

namespace raz {

// Invalid UTF-8 sequences become U+FFFD; characters outside the basic plane become
// surrogate pairs.
std::u16string toUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string toUtf8(std::u16string_view utf16);
bool isValidUtf8(std::string_view bytes);
// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace raz
