// The registry's behaviour table, run against the in-memory fake (tests/unit) and against the
// real registry under Wine (tests/win), so that the two cannot drift apart.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "winapi/registry.hpp"

namespace raz::testing {

// What one case works on: a registry and a scratch key path (absent at the start) that the
// case may use under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
struct RegistryUnderTest {
    winapi::Registry& reg;
    std::string base;
    // Makes an existing key refuse every access; false when this registry cannot.
    std::function<bool(winapi::Root, const std::string&)> refuse;
};

struct RegistryCase {
    const char* name;
    void (*run)(RegistryUnderTest&);
};

namespace registry_cases {

using winapi::Root;
inline constexpr Root kCU = Root::CurrentUser;

inline std::string le32(std::uint32_t v) {
    std::string d(4, '\0');
    for (int i = 0; i < 4; ++i) d[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return d;
}

// UTF-16LE bytes of an ASCII text, without a terminator.
inline std::string units(std::string_view ascii) {
    std::string d;
    for (char c : ascii) d += {c, '\0'};
    return d;
}

inline void typedReads(RegistryUnderTest& t) {
    auto& r = t.reg;
    const auto& k = t.base;
    ASSERT_TRUE(regSetDword(r, kCU, k, "Dword", 0xA1B2C3D4));
    ASSERT_TRUE(regSetString(r, kCU, k, "Sz", "Configuração ✓ 𝄞"));
    ASSERT_TRUE(regSetString(r, kCU, k, "Empty", ""));
    ASSERT_TRUE(
        r.set(kCU, k, "Expand", winapi::kRegExpandSz, units("%SystemRoot%\\x") + '\0' + '\0'));
    ASSERT_TRUE(r.set(kCU, k, "Bin", winapi::kRegBinary, std::string("\x00\xFF\x10", 3)));
    ASSERT_TRUE(r.set(kCU, k, "Multi", winapi::kRegMultiSz, units("a") + std::string(4, '\0')));
    ASSERT_TRUE(r.set(kCU, k, "Short", winapi::kRegDword, std::string("\x01\x02", 2)));

    EXPECT_EQ(regDword(r, kCU, k, "Dword"), 0xA1B2C3D4u);
    EXPECT_EQ(regString(r, kCU, k, "Sz"), "Configuração ✓ 𝄞");
    EXPECT_EQ(regString(r, kCU, k, "Empty"), "");                  // found, empty
    EXPECT_EQ(regString(r, kCU, k, "Expand"), "%SystemRoot%\\x");  // never expanded
    EXPECT_EQ(regBinary(r, kCU, k, "Bin"), std::string("\x00\xFF\x10", 3));
    // Wrong type, too short, absent value, absent key: all simply not found.
    EXPECT_EQ(regString(r, kCU, k, "Dword"), std::nullopt);
    EXPECT_EQ(regDword(r, kCU, k, "Sz"), std::nullopt);
    EXPECT_EQ(regBinary(r, kCU, k, "Sz"), std::nullopt);
    EXPECT_EQ(regString(r, kCU, k, "Multi"), std::nullopt);
    EXPECT_EQ(regDword(r, kCU, k, "Short"), std::nullopt);
    EXPECT_EQ(regDword(r, kCU, k, "Absent"), std::nullopt);
    EXPECT_EQ(regString(r, kCU, k + "\\Absent", "Sz"), std::nullopt);
    // regSetString stores the UTF-16LE units and one terminating zero unit.
    auto raw = r.query(kCU, k, "Sz");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, winapi::kRegSz);
    EXPECT_EQ(raw->data.size(), 2 * std::u16string(u"Configuração ✓ 𝄞").size() + 2);
}

inline void stringWithoutTerminator(RegistryUnderTest& t) {
    ASSERT_TRUE(t.reg.set(kCU, t.base, "Raw", winapi::kRegSz, units("abc")));
    EXPECT_EQ(regString(t.reg, kCU, t.base, "Raw"), "abc");
    // An odd last byte is ignored.
    ASSERT_TRUE(t.reg.set(kCU, t.base, "Odd", winapi::kRegSz, units("ab") + 'c'));
    EXPECT_EQ(regString(t.reg, kCU, t.base, "Odd"), "ab");
}

inline void namesIgnoreCase(RegistryUnderTest& t) {
    std::string upper = t.base;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(regSetString(t.reg, kCU, t.base + "\\Sub", "Nome", "um"));
    EXPECT_EQ(regString(t.reg, kCU, upper + "\\SUB", "nOME"), "um");
    // Writing again under another spelling replaces the data, not the name.
    ASSERT_TRUE(regSetString(t.reg, kCU, upper + "\\sub", "NOME", "dois"));
    EXPECT_EQ(t.reg.values(kCU, t.base + "\\Sub"),
              (std::map<std::string, std::string>{{"Nome", "dois"}}));
}

inline void setCreatesEveryLevelAndDeletesWalkBack(RegistryUnderTest& t) {
    const auto deep = t.base + "\\A\\B\\C";
    ASSERT_TRUE(regSetDword(t.reg, kCU, deep, "V", 1));
    EXPECT_EQ(regDword(t.reg, kCU, deep, "V"), 1u);
    // A key with subkeys is not deleted; the refusal is reported.
    auto refused = t.reg.delKey(kCU, t.base + "\\A");
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().message.empty());
    EXPECT_EQ(regDword(t.reg, kCU, deep, "V"), 1u);
    EXPECT_TRUE(t.reg.delKey(kCU, deep));
    EXPECT_TRUE(t.reg.delKey(kCU, t.base + "\\A\\B"));
    EXPECT_TRUE(t.reg.delKey(kCU, t.base + "\\A"));
    EXPECT_EQ(regDword(t.reg, kCU, deep, "V"), std::nullopt);
}

inline void deletingWhatIsAbsentSucceeds(RegistryUnderTest& t) {
    ASSERT_TRUE(regSetDword(t.reg, kCU, t.base, "V", 1));
    EXPECT_TRUE(t.reg.delValue(kCU, t.base, "Absent"));
    EXPECT_TRUE(t.reg.delValue(kCU, t.base + "\\NoKey", "V"));
    EXPECT_TRUE(t.reg.delKey(kCU, t.base + "\\NoKey"));
    EXPECT_TRUE(t.reg.delKey(kCU, t.base + "\\NoParent\\NoKey"));
    EXPECT_TRUE(t.reg.delValue(kCU, t.base, "v"));  // any spelling
    EXPECT_EQ(regDword(t.reg, kCU, t.base, "V"), std::nullopt);
}

inline void valuesListsTextsOnly(RegistryUnderTest& t) {
    auto& r = t.reg;
    ASSERT_TRUE(regSetString(r, kCU, t.base, "", "padrão"));
    ASSERT_TRUE(regSetString(r, kCU, t.base, "a", "x"));
    ASSERT_TRUE(regSetDword(r, kCU, t.base, "b", 2));
    ASSERT_TRUE(r.set(kCU, t.base, "c", winapi::kRegExpandSz, units("%TEMP%")));
    ASSERT_TRUE(r.set(kCU, t.base, "d", winapi::kRegMultiSz, units("m") + std::string(4, '\0')));
    EXPECT_EQ(r.values(kCU, t.base),
              (std::map<std::string, std::string>{{"", "padrão"}, {"a", "x"}, {"c", "%TEMP%"}}));
    EXPECT_TRUE(r.values(kCU, t.base + "\\Absent").empty());
}

// The first value that does not fit the enumeration buffers ends the list: values after it
// are not reported. Names are chosen so that sorted and written orders agree.
inline void valuesStopAtTheFirstValueThatDoesNotFit(RegistryUnderTest& t) {
    auto& r = t.reg;
    const auto big = t.base + "\\BigData";
    ASSERT_TRUE(r.set(kCU, big, "v1", winapi::kRegBinary, std::string(8192, 'x')));  // fits
    ASSERT_TRUE(regSetString(r, kCU, big, "v2", "dois"));
    ASSERT_TRUE(r.set(kCU, big, "v3", winapi::kRegBinary, std::string(8193, 'x')));
    ASSERT_TRUE(regSetString(r, kCU, big, "v4", "quatro"));
    EXPECT_EQ(r.values(kCU, big), (std::map<std::string, std::string>{{"v2", "dois"}}));

    const auto longName = t.base + "\\LongName";
    const std::string fits = "n1" + std::string(509, 'x');  // 511 characters
    const std::string tooLong = "n3" + std::string(510, 'x');
    ASSERT_TRUE(regSetString(r, kCU, longName, fits, "um"));
    ASSERT_TRUE(regSetString(r, kCU, longName, "n2", "dois"));
    ASSERT_TRUE(regSetString(r, kCU, longName, tooLong, "três"));
    ASSERT_TRUE(regSetString(r, kCU, longName, "n4", "quatro"));
    EXPECT_EQ(r.values(kCU, longName),
              (std::map<std::string, std::string>{{fits, "um"}, {"n2", "dois"}}));
}

inline void valuesStopAfterAThousandIndices(RegistryUnderTest& t) {
    const auto k = t.base + "\\Many";
    for (int i = 0; i <= 1000; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "v%04d", i);
        ASSERT_TRUE(regSetString(t.reg, kCU, k, name, "x"));
    }
    auto got = t.reg.values(kCU, k);
    EXPECT_EQ(got.size(), 1000u);
    EXPECT_EQ(got.count("v1000"), 0u);
}

// A NUL character would make Windows act on the default value or on the parent key.
inline void textsWithNulAreRefused(RegistryUnderTest& t) {
    auto& r = t.reg;
    const std::string nul("\0", 1);
    ASSERT_TRUE(regSetString(r, kCU, t.base, "", "padrão"));
    ASSERT_TRUE(regSetString(r, kCU, t.base + "\\Sub", "x", "1"));
    auto e = regSetString(r, kCU, t.base, "v", "a" + nul + "b");
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message, "texto com caractere nulo");
    EXPECT_FALSE(regSetString(r, kCU, t.base, nul, "outro"));
    EXPECT_FALSE(regSetString(r, kCU, t.base + nul + "\\x", "v", "1"));
    EXPECT_FALSE(r.delValue(kCU, t.base, nul));
    EXPECT_FALSE(r.delKey(kCU, t.base + "\\Sub" + nul));
    EXPECT_EQ(regString(r, kCU, t.base, nul), std::nullopt);
    EXPECT_TRUE(r.values(kCU, t.base + nul).empty());
    // Nothing was touched.
    EXPECT_EQ(r.values(kCU, t.base), (std::map<std::string, std::string>{{"", "padrão"}}));
    EXPECT_EQ(regString(r, kCU, t.base + "\\Sub", "x"), "1");
}

// Writes under HKEY_LOCAL_MACHINE\SOFTWARE land in the 64-bit view, never under WOW6432Node.
inline void machineWritesUseThe64BitView(RegistryUnderTest& t) {
    const auto rest = t.base.substr(t.base.find('\\') + 1);
    ASSERT_TRUE(regSetDword(t.reg, Root::LocalMachine, "SOFTWARE\\" + rest, "V", 64));
    EXPECT_EQ(regDword(t.reg, Root::LocalMachine, "Software\\" + rest, "V"), 64u);
    EXPECT_EQ(regDword(t.reg, Root::LocalMachine, "SOFTWARE\\WOW6432Node\\" + rest, "V"),
              std::nullopt);
}

inline void refusedKeyReadsNothingAndWritesFail(RegistryUnderTest& t) {
    auto& r = t.reg;
    const auto locked = t.base + "\\Locked";
    ASSERT_TRUE(regSetString(r, kCU, locked, "v", "x"));
    ASSERT_TRUE(regSetString(r, kCU, locked + "\\Child", "v", "x"));
    if (!t.refuse(kCU, locked)) GTEST_SKIP() << "this registry cannot refuse access";
    EXPECT_EQ(regString(r, kCU, locked, "v"), std::nullopt);
    EXPECT_TRUE(r.values(kCU, locked).empty());
    EXPECT_EQ(r.keyInfo(kCU, locked), std::nullopt);
    const std::pair<const char*, Status> writes[] = {
        {"regSetString", regSetString(r, kCU, locked, "v", "y")},
        {"delValue", r.delValue(kCU, locked, "v")},
        {"delKey", r.delKey(kCU, locked + "\\Child")},  // its parent cannot be opened
    };
    for (const auto& [what, s] : writes) {
        ASSERT_FALSE(s) << what;
        EXPECT_FALSE(s.error().message.empty()) << what;
    }
}

// What is needed to remove only the keys a change made, and only while they are empty.
inline void keyInfoCountsValuesAndDirectSubkeys(RegistryUnderTest& t) {
    auto& r = t.reg;
    const auto k = t.base + "\\Info";
    EXPECT_EQ(r.keyInfo(kCU, k), std::nullopt);
    ASSERT_TRUE(regSetDword(r, kCU, k + "\\A\\Deep", "V", 1));
    EXPECT_EQ(r.keyInfo(kCU, k), (winapi::KeyInfo{0, 1}));  // created on the way, empty
    ASSERT_TRUE(regSetString(r, kCU, k, "", "padrão"));     // the default value counts
    ASSERT_TRUE(regSetDword(r, kCU, k, "b", 2));
    ASSERT_TRUE(regSetDword(r, kCU, k + "\\B", "V", 1));
    ASSERT_TRUE(regSetDword(r, kCU, k + " B", "V", 1));  // a sibling that sorts in between
    EXPECT_EQ(r.keyInfo(kCU, k), (winapi::KeyInfo{2, 2}));
    EXPECT_EQ(r.keyInfo(kCU, k + "\\a\\DEEP"), (winapi::KeyInfo{1, 0}));
    ASSERT_TRUE(r.delValue(kCU, k + "\\A\\Deep", "V"));
    EXPECT_EQ(r.keyInfo(kCU, k + "\\A\\Deep"), (winapi::KeyInfo{0, 0}));
    ASSERT_TRUE(r.delKey(kCU, k + "\\A\\Deep"));
    EXPECT_EQ(r.keyInfo(kCU, k + "\\A"), (winapi::KeyInfo{0, 0}));
    EXPECT_EQ(r.keyInfo(kCU, k + "\\A\\Deep"), std::nullopt);
    EXPECT_EQ(r.keyInfo(kCU, k + std::string("\0", 1)), std::nullopt);
}

}  // namespace registry_cases

inline const std::vector<RegistryCase>& registryCases() {
    using namespace registry_cases;
    static const std::vector<RegistryCase> cases = {
        {"TypedReads", typedReads},
        {"StringWithoutTerminator", stringWithoutTerminator},
        {"NamesIgnoreCase", namesIgnoreCase},
        {"SetCreatesEveryLevelAndDeletesWalkBack", setCreatesEveryLevelAndDeletesWalkBack},
        {"DeletingWhatIsAbsentSucceeds", deletingWhatIsAbsentSucceeds},
        {"ValuesListsTextsOnly", valuesListsTextsOnly},
        {"ValuesStopAtTheFirstValueThatDoesNotFit", valuesStopAtTheFirstValueThatDoesNotFit},
        {"ValuesStopAfterAThousandIndices", valuesStopAfterAThousandIndices},
        {"TextsWithNulAreRefused", textsWithNulAreRefused},
        {"MachineWritesUseThe64BitView", machineWritesUseThe64BitView},
        {"RefusedKeyReadsNothingAndWritesFail", refusedKeyReadsNothingAndWritesFail},
        {"KeyInfoCountsValuesAndDirectSubkeys", keyInfoCountsValuesAndDirectSubkeys},
    };
    return cases;
}

inline std::string registryCaseName(const ::testing::TestParamInfo<RegistryCase>& info) {
    return info.param.name;
}

}  // namespace raz::testing
