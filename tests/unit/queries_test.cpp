// FileQueries' behaviour table over the in-memory disk (the same table runs under Wine against
// the real calls in tests/win), and the path and pattern rules discovery builds on.
#include <gtest/gtest.h>

#include "fakes/fake_files.hpp"
#include "fakes/queries_cases.hpp"
#include "games/glob.hpp"

namespace raz::games {
namespace {

// Each row of the shared table becomes a test of its own. The disk is built inside the test body,
// so no case sees files left by another.
class FakeQueriesBehaviour : public ::testing::TestWithParam<testing::QueriesCase> {};

TEST_P(FakeQueriesBehaviour, Holds) {
    fakes::FakeFiles fake;
    fake.drive('C', winapi::kDriveFixed);
    fake.folder("C:\\raz");
    // The case reaches the disk only through these hooks, which lets the same row run over another
    // implementation. Only drive C is added above; nothing sets up Q.
    testing::QueriesUnderTest t{
        fake,
        "C:\\raz",
        [&](const std::string& p) { fake.folder(p); },
        [&](const std::string& p, const std::string& c) { fake.file(p, c); },
        [&](const std::string& link, const std::string& target) {
            fake.link(link, target);
            return true;
        },
        'Q'};
    GetParam().run(t);
}

INSTANTIATE_TEST_SUITE_P(Table, FakeQueriesBehaviour, ::testing::ValuesIn(testing::queriesCases()),
                         testing::queriesCaseName);

TEST(Paths, AreCleanedAsWindowsJoinsThem) {
    // In "D:\a\..\..\b" the first ".." cancels "a" and the second has nothing left under the root,
    // so it is dropped. The relative "a\..\..\b" must keep its second "..", as it may still climb
    // from wherever it is joined.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"c:/program files (x86)/steam", "c:\\program files (x86)\\steam"},
        {"C:\\Steam\\\\steamapps\\.\\common\\", "C:\\Steam\\steamapps\\common"},
        {"C:\\", "C:\\"},
        {"C:", "C:"},
        {"D:\\a\\..\\..\\b", "D:\\b"},
        {"a\\..\\..\\b", "..\\b"},
        {"\\\\server\\share\\x\\..\\y", "\\\\server\\share\\y"},
        {".", "."},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(cleanPath(in), want) << in;
    EXPECT_EQ(joinClean({"C:\\", "Program Files", "", "Epic Games\\"}),
              "C:\\Program Files\\Epic Games");
    EXPECT_EQ(joinClean({"", "Documents"}), "Documents");
    for (const char* full : {"C:\\", "d:/x", "\\\\server\\share"}) EXPECT_TRUE(plainFullPath(full));
    // "C:" and "C:x" depend on the drive's current folder and "\Documents" on the current drive,
    // so none of them is full. Wildcards are refused too, even after a proper root.
    for (const char* not_full :
         {"", "Documents", "\\Documents", "C:", "C:x", "C:\\*", "C:\\a?", "\\\\\\x", ".minecraft"})
        EXPECT_FALSE(plainFullPath(not_full)) << not_full;
}

TEST(Patterns, MatchOneElementIgnoringCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"FC2?.exe", "fc25.EXE", true},
        {"FC2?.exe", "FC2.exe", false},
        {"FC2?.exe", "FC255.exe", false},
        {"*.item", "a.item", true},
        {"*.item", ".item", true},
        {"*.item", "a.item.bak", false},
        {"*", "", true},
        {"?", "", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYcZ", false},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"?", "é", true},  // one character, two bytes
        {"??", "é", false},
        {"[ab]", "[ab]", true},  // only "*" and "?" are special
        {"Ça*", "ÇaX", true},
    };
    for (const auto& c : cases) EXPECT_EQ(matchName(c.pattern, c.name), c.match) << c.pattern;
}

}  // namespace
}  // namespace raz::games
