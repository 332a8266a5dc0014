// removeTree's behaviour table, run against the in-memory fake and (natively) std::filesystem
// in tests/unit, and against the real Win32 calls under Wine in tests/win.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "winapi/files.hpp"

namespace raz::testing {

// What one case works on: a file system and an empty scratch folder in it.
struct FilesUnderTest {
    winapi::FileOps& files;
    std::string base;
    std::function<void(const std::string&)> makeFolder;
    std::function<void(const std::string&, const std::string& content, bool readOnly)> makeFile;
    // A link at `link` to the folder `target`; false when this file system cannot make one.
    std::function<bool(const std::string& link, const std::string& target)> makeLink;
    // The entry itself, a link not followed.
    std::function<bool(const std::string&)> exists;
    // A file's content, empty when it cannot be read.
    std::function<std::string(const std::string&)> read;
    // Makes removing this existing file fail; false when this file system cannot.
    std::function<bool(const std::string&)> refuse;
    // False where removing a link to a folder is refused (Wine 8 cannot remove a host link;
    // Windows removes a junction itself).
    bool linksRemovable = true;

    std::string at(const std::string& rel) const { return base + "\\" + rel; }
};

struct FilesCase {
    const char* name;
    void (*run)(FilesUnderTest&);
};

namespace files_cases {

// A folder outside the tree, with content, that a link inside the tree points to.
inline void makeOutside(FilesUnderTest& t) {
    t.makeFolder(t.at("outside"));
    t.makeFolder(t.at("outside\\sub"));
    t.makeFile(t.at("outside\\keep.txt"), "keep", false);
    t.makeFile(t.at("outside\\sub\\deep.txt"), "deep", false);
}

inline void expectOutsideIntact(FilesUnderTest& t) {
    EXPECT_EQ(t.read(t.at("outside\\keep.txt")), "keep");
    EXPECT_EQ(t.read(t.at("outside\\sub\\deep.txt")), "deep");
}

inline void treeGoesAndTheLinkTargetStays(FilesUnderTest& t) {
    makeOutside(t);
    t.makeFolder(t.at("tree"));
    t.makeFolder(t.at("tree\\a"));
    t.makeFolder(t.at("tree\\a\\b"));
    t.makeFile(t.at("tree\\a\\b\\c.txt"), "c", false);
    t.makeFile(t.at("tree\\a\\ro.txt"), "read-only", true);
    t.makeFile(t.at("tree\\top.txt"), "top", false);
    if (!t.makeLink(t.at("tree\\a\\link"), t.at("outside")))
        GTEST_SKIP() << "this file system cannot make a link";
    ASSERT_TRUE(t.exists(t.at("tree\\a\\link")));
    const Status r = winapi::removeTree(t.files, t.at("tree"));
    expectOutsideIntact(t);
    EXPECT_FALSE(t.exists(t.at("tree\\a\\b")));
    EXPECT_FALSE(t.exists(t.at("tree\\a\\ro.txt")));
    EXPECT_FALSE(t.exists(t.at("tree\\top.txt")));
    if (t.linksRemovable) {
        EXPECT_TRUE(r) << r.error().message;
        EXPECT_FALSE(t.exists(t.at("tree")));
    } else {
        // The link stays, so does its folder, and the caller is told why: the link cannot be
        // removed as itself here (it was never listed or entered).
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, winapi::linkError(t.at("tree\\a\\link")).message);
        EXPECT_TRUE(t.exists(t.at("tree\\a\\link")));
    }
}

inline void aLinkAsTheRootIsRemovedAsItself(FilesUnderTest& t) {
    makeOutside(t);
    if (!t.makeLink(t.at("link"), t.at("outside")))
        GTEST_SKIP() << "this file system cannot make a link";
    const Status r = winapi::removeTree(t.files, t.at("link"));
    expectOutsideIntact(t);
    EXPECT_EQ(bool(r), t.linksRemovable);
    EXPECT_EQ(t.exists(t.at("link")), !t.linksRemovable);
}

inline void aLinkIsNeverListed(FilesUnderTest& t) {
    makeOutside(t);
    if (!t.makeLink(t.at("link"), t.at("outside")))
        GTEST_SKIP() << "this file system cannot make a link";
    auto entry = t.files.entry(t.at("link"));
    ASSERT_TRUE(entry);
    ASSERT_TRUE(*entry);
    EXPECT_TRUE((*entry)->reparsePoint);
    EXPECT_TRUE((*entry)->directory);
    EXPECT_EQ((*entry)->name, "link");
    EXPECT_FALSE(t.files.list(t.at("link"), 100));
    auto base = t.files.list(t.base, 100);
    ASSERT_TRUE(base);
    std::vector<winapi::DirEntry> want = {{"link", true, true}, {"outside", true, false}};
    std::sort(base->entries.begin(), base->entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    EXPECT_EQ(base->entries, want);
}

inline void missingPathsAndSingleFiles(FilesUnderTest& t) {
    EXPECT_TRUE(winapi::removeTree(t.files, t.at("none")));
    EXPECT_TRUE(winapi::removeTree(t.files, t.at("none\\deeper")));
    auto none = t.files.entry(t.at("none"));
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    t.makeFile(t.at("plain.txt"), "x", false);
    t.makeFile(t.at("ro.txt"), "x", true);
    EXPECT_TRUE(winapi::removeTree(t.files, t.at("plain.txt")));
    EXPECT_TRUE(winapi::removeTree(t.files, t.at("ro.txt")));
    EXPECT_FALSE(t.exists(t.at("plain.txt")));
    EXPECT_FALSE(t.exists(t.at("ro.txt")));
    t.makeFolder(t.at("empty"));
    EXPECT_TRUE(winapi::removeTree(t.files, t.at("empty")));
    EXPECT_FALSE(t.exists(t.at("empty")));
    EXPECT_TRUE(t.exists(t.base));
}

// A file that refuses removal: the rest goes, the error names it, its folders stay.
inline void aRefusedFileIsReportedAndTheRestGoes(FilesUnderTest& t) {
    t.makeFolder(t.at("tree"));
    t.makeFolder(t.at("tree\\a"));
    t.makeFile(t.at("tree\\a\\locked.txt"), "locked", false);
    t.makeFile(t.at("tree\\a\\free.txt"), "free", false);
    t.makeFolder(t.at("tree\\b"));
    t.makeFile(t.at("tree\\b\\other.txt"), "other", false);
    if (!t.refuse(t.at("tree\\a\\locked.txt")))
        GTEST_SKIP() << "this file system cannot refuse a removal";
    const Status r = winapi::removeTree(t.files, t.at("tree"));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("locked.txt"), std::string::npos) << r.error().message;
    EXPECT_TRUE(t.exists(t.at("tree\\a\\locked.txt")));
    EXPECT_FALSE(t.exists(t.at("tree\\a\\free.txt")));
    EXPECT_FALSE(t.exists(t.at("tree\\b")));
}

// Beyond the limits the walk stops with an error before it removes what lies there.
inline void deepOrCrowdedTreesStopTheWalk(FilesUnderTest& t) {
    std::string deep = t.at("deep");
    t.makeFolder(deep);
    for (int i = 0; i < 5; ++i) t.makeFolder(deep += "\\d");
    t.makeFile(deep + "\\bottom.txt", "bottom", false);
    const Status tooDeep = winapi::removeTree(t.files, t.at("deep"), {.depth = 3, .entries = 100});
    ASSERT_FALSE(tooDeep);
    EXPECT_NE(tooDeep.error().message.find("níveis demais"), std::string::npos);
    EXPECT_TRUE(t.exists(deep + "\\bottom.txt"));
    EXPECT_TRUE(winapi::removeTree(t.files, t.at("deep"), {.depth = 6, .entries = 100}));
    EXPECT_FALSE(t.exists(t.at("deep")));

    t.makeFolder(t.at("crowd"));
    for (int i = 0; i < 8; ++i) t.makeFile(t.at("crowd\\f" + std::to_string(i)), "", false);
    const Status crowded = winapi::removeTree(t.files, t.at("crowd"), {.depth = 4, .entries = 5});
    ASSERT_FALSE(crowded);
    EXPECT_NE(crowded.error().message.find("entradas demais"), std::string::npos);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(t.exists(t.at("crowd\\f" + std::to_string(i))));
    EXPECT_TRUE(winapi::removeTree(t.files, t.at("crowd"), {.depth = 4, .entries = 8}));
    EXPECT_FALSE(t.exists(t.at("crowd")));
}

// A whole-file replacement: the new bytes or nothing, no temporary file left beside, and a
// link in the file's place replaced as itself (what it points to keeps its content).
inline void writeFileReplacesInOneStep(FilesUnderTest& t) {
    t.makeFolder(t.at("w"));
    const std::string big(3u << 20, 'x');  // more than one write
    ASSERT_TRUE(t.files.writeFile(t.at("w\\state.json"), "first"));
    EXPECT_EQ(t.read(t.at("w\\state.json")), "first");
    ASSERT_TRUE(t.files.writeFile(t.at("w\\state.json"), big));
    EXPECT_TRUE(t.read(t.at("w\\state.json")) == big);  // not printed: 3 MiB
    ASSERT_TRUE(t.files.writeFile(t.at("w\\state.json"), ""));
    EXPECT_EQ(t.read(t.at("w\\state.json")), "");
    auto listing = t.files.list(t.at("w"), 10);
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->entries.size(), 1u);
    EXPECT_EQ(listing->entries[0].name, "state.json");

    EXPECT_FALSE(t.files.writeFile(t.at("nowhere\\state.json"), "x"));
    EXPECT_FALSE(t.exists(t.at("nowhere")));

    makeOutside(t);
    if (!t.makeLink(t.at("w\\linked"), t.at("outside"))) return;
    if (!t.linksRemovable) return;  // Wine cannot replace a host link
    ASSERT_TRUE(t.files.writeFile(t.at("w\\linked"), "plain"));
    EXPECT_EQ(t.read(t.at("w\\linked")), "plain");
    expectOutsideIntact(t);
}

// The same walk empties a folder that stays, and measures a tree: a link in it is removed as
// itself, and what it points to is neither deleted nor counted.
inline void aFolderIsEmptiedAndMeasuredWithoutItsLinks(FilesUnderTest& t) {
    makeOutside(t);
    t.makeFolder(t.at("cache"));
    t.makeFolder(t.at("cache\\sub"));
    t.makeFile(t.at("cache\\a.bin"), std::string(1000, 'a'), false);
    t.makeFile(t.at("cache\\sub\\b.bin"), std::string(24, 'b'), true);
    const bool linked = t.makeLink(t.at("cache\\link"), t.at("outside"));
    EXPECT_EQ(winapi::treeBytes(t.files, t.at("cache")), 1024);
    EXPECT_EQ(winapi::treeBytes(t.files, t.at("none")), 0);
    const Status r = winapi::emptyFolder(t.files, t.at("cache"));
    EXPECT_EQ(bool(r), !linked || t.linksRemovable);
    EXPECT_TRUE(t.exists(t.at("cache")));
    EXPECT_FALSE(t.exists(t.at("cache\\a.bin")));
    EXPECT_FALSE(t.exists(t.at("cache\\sub")));
    if (linked) {
        EXPECT_EQ(t.exists(t.at("cache\\link")), !t.linksRemovable);
    }
    expectOutsideIntact(t);
    EXPECT_FALSE(winapi::emptyFolder(t.files, t.at("none")));
    if (linked) {
        EXPECT_EQ(winapi::treeBytes(t.files, t.at("cache\\link")), 0);
        EXPECT_FALSE(winapi::emptyFolder(t.files, t.at("cache\\link")));
        expectOutsideIntact(t);
    }
}

}  // namespace files_cases

inline const std::vector<FilesCase>& filesCases() {
    using namespace files_cases;
    static const std::vector<FilesCase> cases = {
        {"TreeGoesAndTheLinkTargetStays", treeGoesAndTheLinkTargetStays},
        {"ALinkAsTheRootIsRemovedAsItself", aLinkAsTheRootIsRemovedAsItself},
        {"ALinkIsNeverListed", aLinkIsNeverListed},
        {"MissingPathsAndSingleFiles", missingPathsAndSingleFiles},
        {"ARefusedFileIsReportedAndTheRestGoes", aRefusedFileIsReportedAndTheRestGoes},
        {"DeepOrCrowdedTreesStopTheWalk", deepOrCrowdedTreesStopTheWalk},
        {"WriteFileReplacesInOneStep", writeFileReplacesInOneStep},
        {"AFolderIsEmptiedAndMeasuredWithoutItsLinks", aFolderIsEmptiedAndMeasuredWithoutItsLinks},
    };
    return cases;
}

inline std::string filesCaseName(const ::testing::TestParamInfo<FilesCase>& info) {
    return info.param.name;
}

}  // namespace raz::testing
