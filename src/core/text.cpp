#include "core/text.hpp"

#include <algorithm>

#include "core/utf.hpp"

namespace raz {
namespace {

bool isSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char32_t lowerRune(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x130) return 'i';
    if (c == 0x178) return 0xFF;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return c | 1;
    if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) return c | 1;
    if (c == 0x212A) return 'k';
    if (c == 0x212B) return 0xE5;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
    return c;
}

}  // namespace

std::string_view trimSpace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const CodePoint c = codePointAt(text, begin);
        if (c.size == 0 || !isSpace(c.value)) break;
        begin += c.size;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // The last sequence starts at most three continuation bytes back.
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const CodePoint c = codePointAt(text, start);
        if (c.size == 0 || start + c.size != end || !isSpace(c.value)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

void appendLower(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out += asciiLower(text[i++]);
            continue;
        }
        const CodePoint c = codePointAt(text, i);
        if (c.size == 0) {
            out += text[i++];
            continue;
        }
        appendUtf8(out, lowerRune(c.value));
        i += c.size;
    }
}

std::string countText(long long n, std::string_view one, std::string_view many) {
    std::string out = std::to_string(n);
    out += ' ';
    out += n == 1 ? one : many;
    return out;
}

std::string lowerText(std::string_view text) {
    std::string out;
    appendLower(out, text);
    return out;
}

std::string asciiLowered(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = asciiLower(c);
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool hexRun(std::string_view text, std::size_t at, std::size_t n) {
    if (at > text.size() || n > text.size() - at) return false;
    for (std::size_t i = at; i < at + n; ++i)
        if (!isHexDigit(text[i])) return false;
    return true;
}

namespace {
bool guidAt(std::string_view text, std::size_t i) {
    return hexRun(text, i, 8) && text[i + 8] == '-' && hexRun(text, i + 9, 4) &&
           text[i + 13] == '-' && hexRun(text, i + 14, 4) && text[i + 18] == '-' &&
           hexRun(text, i + 19, 4) && text[i + 23] == '-' && hexRun(text, i + 24, 12);
}
}  // namespace

bool isGuid(std::string_view text) {
    return text.size() == 36 && guidAt(text, 0);
}

std::string_view firstGuid(std::string_view text) {
    for (std::size_t i = 0; i + 36 <= text.size(); ++i)
        if (guidAt(text, i)) return text.substr(i, 36);
    return {};
}

}  // namespace raz
