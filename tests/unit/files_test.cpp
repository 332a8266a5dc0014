// removeTree's behaviour table over the in-memory fake (both builds) and, natively, over the
// real file system through std::filesystem; what only the fake can show follows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/paths.hpp"
#include "fakes/fake_files.hpp"
#include "fakes/files_cases.hpp"
#include "fakes/std_files.hpp"

namespace raz::winapi {
namespace {
namespace fs = std::filesystem;

class FakeFilesBehaviour : public ::testing::TestWithParam<testing::FilesCase> {};

TEST_P(FakeFilesBehaviour, Holds) {
    fakes::FakeFiles fake;
    fake.folder("C:\\raz");
    testing::FilesUnderTest t{
        fake,
        "C:\\raz",
        [&](const std::string& p) { fake.folder(p); },
        [&](const std::string& p, const std::string& content, bool) { fake.file(p, content); },
        [&](const std::string& link, const std::string& target) {
            fake.link(link, target);
            return true;
        },
        [&](const std::string& p) { return fake.exists(p); },
        [&](const std::string& p) { return fake.read(p).value_or(""); },
        [&](const std::string& p) {
            fake.refuse(p);
            return true;
        }};
    GetParam().run(t);
}

INSTANTIATE_TEST_SUITE_P(Table, FakeFilesBehaviour, ::testing::ValuesIn(testing::filesCases()),
                         testing::filesCaseName);

#ifndef _WIN32
// POSIX symbolic links stand for junctions; std::filesystem sees them as themselves here.
class StdFilesBehaviour : public ::testing::TestWithParam<testing::FilesCase> {
  protected:
    fs::path root;
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("raz-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + GetParam().name);
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);  // POSIX: a link is removed as itself
    }
};

TEST_P(StdFilesBehaviour, Holds) {
    fakes::StdFiles files;
    testing::FilesUnderTest t{
        files,
        pathText(root),
        [](const std::string& p) { fs::create_directory(fsPath(p)); },
        [](const std::string& p, const std::string& content, bool readOnly) {
            std::ofstream(fsPath(p), std::ios::binary) << content;
            if (readOnly) fs::permissions(fsPath(p), fs::perms::owner_read | fs::perms::group_read);
        },
        [](const std::string& link, const std::string& target) {
            std::error_code ec;
            fs::create_directory_symlink(fsPath(target), fsPath(link), ec);
            return !ec;
        },
        [](const std::string& p) {
            std::error_code ec;
            return fs::exists(fs::symlink_status(fsPath(p), ec));
        },
        [](const std::string& p) {
            std::ifstream in(fsPath(p), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        },
        [](const std::string&) { return false; }};  // root may remove anything
    GetParam().run(t);
}

INSTANTIATE_TEST_SUITE_P(Table, StdFilesBehaviour, ::testing::ValuesIn(testing::filesCases()),
                         testing::filesCaseName);
#endif

// The fake follows a link in the middle of a path, as Windows does: a walk that built paths
// through the link would delete what it points to, and the table would see it.
TEST(FakeFiles, APathThroughALinkReachesItsTarget) {
    fakes::FakeFiles fake;
    fake.file("C:\\outside\\keep.txt", "keep");
    fake.link("C:\\tree\\link", "C:\\outside");
    EXPECT_EQ(fake.read("C:\\tree\\link\\keep.txt"), "keep");
    ASSERT_TRUE(fake.removeFile("C:\\tree\\link\\keep.txt"));
    EXPECT_FALSE(fake.exists("C:\\outside\\keep.txt"));
}

TEST(RemoveTree, NeverListsALinkNorGoesThroughOne) {
    fakes::FakeFiles fake;
    fake.file("C:\\outside\\keep.txt", "keep");
    fake.file("C:\\tree\\a\\x.txt");
    fake.link("C:\\tree\\a\\link", "C:\\outside");
    fake.link("C:\\tree\\filelink", "C:\\outside\\keep.txt", false);
    ASSERT_TRUE(removeTree(fake, "C:\\tree"));
    EXPECT_FALSE(fake.exists("C:\\tree"));
    EXPECT_EQ(fake.read("C:\\outside\\keep.txt"), "keep");
    const std::vector<std::string> want = {
        "list C:\\tree",
        "list C:\\tree\\a",
        "removeLink C:\\tree\\a\\link",
        "removeFile C:\\tree\\a\\x.txt",
        "removeFolder C:\\tree\\a",
        "removeLink C:\\tree\\filelink",
        "removeFolder C:\\tree",
    };
    EXPECT_EQ(fake.calls, want);
}

}  // namespace
}  // namespace raz::winapi
