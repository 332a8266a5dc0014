// The behaviour table of FileQueries and of the wildcard patterns over it, run against the
// in-memory fake in tests/unit and against the real Win32 calls under Wine in tests/win: names
// compare without regard to case, listings come in name order, a junction is looked through,
// reads are bounded, and only fixed drives are fixed.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "games/glob.hpp"
#include "winapi/files.hpp"

namespace raz::testing {

struct QueriesUnderTest {
    winapi::FileQueries& fs;
    std::string base;  // an empty scratch folder on drive C:
    std::function<void(const std::string&)> makeFolder;
    std::function<void(const std::string&, const std::string& content)> makeFile;
    // A junction-like link at `link` to the folder `target`; false when none can be made.
    std::function<bool(const std::string& link, const std::string& target)> makeLink;
    char noDrive;  // a letter no drive uses

    std::string at(const std::string& rel) const { return base + "\\" + rel; }
};

struct QueriesCase {
    const char* name;
    void (*run)(QueriesUnderTest&);
};

namespace queries_cases {

inline std::vector<std::string> names(const std::vector<winapi::DirEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

inline void statusSeesKindsIgnoringCase(QueriesUnderTest& t) {
    t.makeFolder(t.at("Games"));
    t.makeFile(t.at("Games\\Run.exe"), "x");
    auto folder = t.fs.status(t.at("GAMES"));
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->directory);
    auto file = t.fs.status(t.at("games\\RUN.EXE"));
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->directory);
    EXPECT_FALSE(t.fs.status(t.at("none")));
    EXPECT_FALSE(t.fs.status(t.at("none\\deeper")));
    EXPECT_FALSE(t.fs.status(t.at("Games\\Run.exe\\inside")));
    EXPECT_FALSE(t.fs.status("Games"));  // never against the current folder
    auto root = t.fs.status("C:\\");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->directory);
}

inline void childrenComeInNameOrder(QueriesUnderTest& t) {
    t.makeFile(t.at("b.txt"), "");
    t.makeFolder(t.at("_u"));
    t.makeFolder(t.at("c"));
    t.makeFile(t.at("Ab"), "");
    t.makeFolder(t.at("A"));
    auto all = t.fs.children(t.base, 100);
    ASSERT_TRUE(all) << all.error().message;
    // As NTFS lists: by the upper-case form, so "_" (after "Z") comes last.
    EXPECT_EQ(names(*all), (std::vector<std::string>{"A", "Ab", "b.txt", "c", "_u"}));
    EXPECT_TRUE((*all)[0].directory);
    EXPECT_FALSE((*all)[1].directory);
    EXPECT_FALSE(t.fs.children(t.base, 4));  // more than the limit
    EXPECT_TRUE(t.fs.children(t.base, 5));
    EXPECT_FALSE(t.fs.children(t.at("b.txt"), 100));
    EXPECT_FALSE(t.fs.children(t.at("none"), 100));
    auto empty = t.fs.children(t.at("c"), 100);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // A drive's root lists like any folder.
    auto root = t.fs.children("C:\\", 100000);
    ASSERT_TRUE(root) << root.error().message;
    EXPECT_FALSE(root->empty());
}

inline void aJunctionIsLookedThrough(QueriesUnderTest& t) {
    t.makeFolder(t.at("target"));
    t.makeFolder(t.at("target\\steamapps"));
    t.makeFile(t.at("target\\steamapps\\libraryfolders.vdf"), "vdf");
    if (!t.makeLink(t.at("library"), t.at("target")))
        GTEST_SKIP() << "this file system cannot make a link";
    auto link = t.fs.status(t.at("library"));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->directory);
    auto inside = t.fs.children(t.at("library"), 100);
    ASSERT_TRUE(inside) << inside.error().message;
    EXPECT_EQ(names(*inside), std::vector<std::string>{"steamapps"});
    EXPECT_EQ(t.fs.readFile(t.at("Library\\STEAMAPPS\\libraryfolders.vdf"), 100).value_or(""),
              "vdf");
}

inline void readsAreBounded(QueriesUnderTest& t) {
    const std::string content(100, 'v');
    t.makeFile(t.at("f.vdf"), content);
    t.makeFolder(t.at("dir"));
    EXPECT_EQ(t.fs.readFile(t.at("F.VDF"), 100).value_or(""), content);
    EXPECT_FALSE(t.fs.readFile(t.at("f.vdf"), 99));
    EXPECT_FALSE(t.fs.readFile(t.at("none"), 100));
    EXPECT_FALSE(t.fs.readFile(t.at("dir"), 100));
    t.makeFile(t.at("empty"), "");
    EXPECT_EQ(t.fs.readFile(t.at("empty"), 0).value_or("x"), "");
}

inline void onlyFixedDrivesAreFixed(QueriesUnderTest& t) {
    EXPECT_EQ(t.fs.driveType('C'), winapi::kDriveFixed);
    EXPECT_NE(t.fs.driveType(t.noDrive), winapi::kDriveFixed);
    // The scan of every letter gives the same roots as asking each letter in turn.
    std::vector<std::string> oneByOne;
    for (char letter = 'C'; letter <= 'Z'; ++letter)
        if (t.fs.driveType(letter) == winapi::kDriveFixed) oneByOne.push_back({letter, ':', '\\'});
    EXPECT_EQ(t.fs.fixedDrives(), oneByOne);
    EXPECT_EQ(oneByOne.front(), "C:\\");
}

inline void patternsExpandElementByElement(QueriesUnderTest& t) {
    t.makeFolder(t.at("EA SPORTS FC 26"));
    t.makeFile(t.at("EA SPORTS FC 26\\FC26.exe"), "");
    t.makeFolder(t.at("ea sports fc 25"));
    t.makeFile(t.at("ea sports fc 25\\FC25.exe"), "");
    t.makeFolder(t.at("EA SPORTS FC 2x"));    // no executable inside
    t.makeFile(t.at("EA SPORTS FC 24"), "");  // a file where a folder is wanted
    t.makeFolder(t.at("EA SPORTS FC 255"));   // one character too many
    t.makeFile(t.at("EA SPORTS FC 255\\FC25.exe"), "");
    const std::vector<std::string> want = {t.at("ea sports fc 25\\FC25.exe"),
                                           t.at("EA SPORTS FC 26\\FC26.exe")};
    EXPECT_EQ(games::expand(t.fs, t.at("EA SPORTS FC 2?\\FC2?.exe")), want);
    EXPECT_EQ(games::expand(t.fs, t.at("ea sports FC 2?\\fc2?.EXE")), want);
    EXPECT_EQ(games::expand(t.fs, t.at("*FC 2?\\*.exe")), want);
    EXPECT_EQ(games::expand(t.fs, t.at("EA SPORTS FC 2?")),
              (std::vector<std::string>{t.at("EA SPORTS FC 24"), t.at("ea sports fc 25"),
                                        t.at("EA SPORTS FC 26"), t.at("EA SPORTS FC 2x")}));
    EXPECT_TRUE(games::expand(t.fs, t.at("none\\*\\FC2?.exe")).empty());
    // Without wildcards a pattern is itself, when it exists.
    EXPECT_EQ(games::expand(t.fs, t.at("EA SPORTS FC 26\\FC26.exe")),
              std::vector<std::string>{t.at("EA SPORTS FC 26\\FC26.exe")});
    EXPECT_TRUE(games::expand(t.fs, t.at("EA SPORTS FC 26\\FC27.exe")).empty());
    // globExisting keeps one spelling of a path, the first one yielded.
    EXPECT_EQ(
        games::globExisting(t.fs, {t.at("EA SPORTS FC 25"), t.at("EA SPORTS FC 2?"), t.at("none")}),
        (std::vector<std::string>{t.at("EA SPORTS FC 25"), t.at("EA SPORTS FC 24"),
                                  t.at("EA SPORTS FC 26"), t.at("EA SPORTS FC 2x")}));
}

}  // namespace queries_cases

inline const std::vector<QueriesCase>& queriesCases() {
    using namespace queries_cases;
    static const std::vector<QueriesCase> cases = {
        {"StatusSeesKindsIgnoringCase", statusSeesKindsIgnoringCase},
        {"ChildrenComeInNameOrder", childrenComeInNameOrder},
        {"AJunctionIsLookedThrough", aJunctionIsLookedThrough},
        {"ReadsAreBounded", readsAreBounded},
        {"OnlyFixedDrivesAreFixed", onlyFixedDrivesAreFixed},
        {"PatternsExpandElementByElement", patternsExpandElementByElement},
    };
    return cases;
}

inline std::string queriesCaseName(const ::testing::TestParamInfo<QueriesCase>& info) {
    return info.param.name;
}

}  // namespace raz::testing
