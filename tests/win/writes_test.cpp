// Replacing a file in one step with the real calls (kernel32 under Wine), in a scratch folder:
// the bytes land whole, no temporary file stays, a write that must not replace leaves the
// file there as it was, and the read-only attribute is cleared alone.
#include <gtest/gtest.h>

#include "win/host.hpp"
#include "winapi/win32/writes.hpp"

namespace raz::winapi::win32 {
namespace {

class RealWritesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t buf[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, buf);
        base_ = u8(std::wstring_view(buf, n)) + "raz-writes-" +
                std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
        ASSERT_TRUE(CreateDirectoryW(longPath(base_)->c_str(), nullptr));
    }
    void TearDown() override { EXPECT_TRUE(removeScratch(base_)); }

    std::string at(const char* name) const { return base_ + "\\" + name; }
    std::string read(const std::string& path) {
        return files_.readFile(path, 8 << 20).value_or("(none)");
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& e : files_.children(base_, 100).value_or(std::vector<DirEntry>{}))
            out.push_back(e.name);
        return out;
    }
    DWORD attributes(const std::string& path) {
        return GetFileAttributesW(longPath(path)->c_str());
    }

    std::string base_;
    RealFiles files_;
    RealWrites writes_;
};

TEST_F(RealWritesTest, ReplacesWholeAndLeavesNoTemporaryFile) {
    const std::string f = at("GameUserSettings.ini");
    const std::string big(3 << 20, 'x');  // more than one write call
    ASSERT_TRUE(writes_.writeWhole(f, "a=1\r\n", true));
    ASSERT_TRUE(writes_.writeWhole(f, big, true));
    EXPECT_EQ(read(f), big);
    ASSERT_TRUE(writes_.writeWhole(f, "", true));
    EXPECT_EQ(read(f), "");
    EXPECT_EQ(names(), std::vector<std::string>{"GameUserSettings.ini"});
}

TEST_F(RealWritesTest, AWriteThatMustNotReplaceLeavesTheFileAsItWas) {
    const std::string f = at("settings.xml.orvbak");
    ASSERT_TRUE(writes_.writeWhole(f, "first", false));
    const Status again = writes_.writeWhole(f, "second", false);
    ASSERT_FALSE(again);
    EXPECT_FALSE(again.error().message.empty());
    EXPECT_EQ(read(f), "first");
    EXPECT_EQ(names(), std::vector<std::string>{"settings.xml.orvbak"});
    EXPECT_FALSE(writes_.writeWhole(at(R"(missing\x.txt)"), "x", true));
}

TEST_F(RealWritesTest, ReadOnlyIsClearedAloneAndARemovalGoesThroughIt) {
    const std::string f = at("options.txt");
    ASSERT_TRUE(writes_.writeWhole(f, "old", true));
    // Windows refuses to replace a read-only file (Wine does not): the attribute is cleared
    // first, and only that one.
    ASSERT_TRUE(
        SetFileAttributesW(longPath(f)->c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(writes_.clearReadOnly(f));
    EXPECT_EQ(attributes(f) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE),
              DWORD(FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(writes_.clearReadOnly(f));  // nothing to clear
    ASSERT_TRUE(writes_.writeWhole(f, "new", true));
    EXPECT_EQ(read(f), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"options.txt"});

    ASSERT_TRUE(SetFileAttributesW(longPath(f)->c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(writes_.removeFile(f));
    EXPECT_EQ(attributes(f), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(writes_.removeFile(f));  // nothing there
}

}  // namespace
}  // namespace raz::winapi::win32
