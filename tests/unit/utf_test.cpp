#include <gtest/gtest.h>

#include "core/utf.hpp"

namespace raz {
namespace {

TEST(Utf8, ValidityFollowsTheStandard) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"Configuração ✓ 𝄞", true},
        {"\xC2\x80", true},           // U+0080, the smallest two-byte form
        {"\xED\x9F\xBF", true},       // U+D7FF, just below the surrogates
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF, the last code point
        {"\xC0\xAF", false},          // overlong "/"
        {"\xC1\xBF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong in three bytes
        {"\xF0\x80\x80\xAF", false},  // overlong in four bytes
        {"\xED\xA0\x80", false},      // U+D800, a surrogate
        {"\xED\xBF\xBF", false},      // U+DFFF
        {"\xF4\x90\x80\x80", false},  // U+110000, past the last code point
        {"\xF5\x80\x80\x80", false},  // a lead byte that never occurs
        {"\xFF", false},
        {"\x80", false},      // a lone continuation byte
        {"\xE2\x82", false},  // cut short
        {"a\xC3", false},     // cut short at the end
        {"\xC3\x28", false},  // a continuation byte missing
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Utf8, ConversionReplacesWhatIsNotValid) {
    EXPECT_EQ(toUtf16("\xED\xA0\x80"), std::u16string(3, u'\uFFFD'));
    EXPECT_EQ(toUtf16("𝄞"), u"𝄞");
    EXPECT_EQ(toUtf8(u"a\xD800"), "a\xEF\xBF\xBD");
    EXPECT_EQ(toUtf8(toUtf16("Configuração ✓ 𝄞")), "Configuração ✓ 𝄞");
}

}  // namespace
}  // namespace raz
