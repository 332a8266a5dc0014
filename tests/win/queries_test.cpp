// FileQueries' behaviour table against the real Win32 calls (kernel32 under Wine), in a
// scratch folder under the temporary folder: Windows' own case rules, drive letters and
// backslashes, and a host link that Wine shows as a junction.
#include <gtest/gtest.h>

#include "fakes/queries_cases.hpp"
#include "win/host.hpp"

namespace raz::winapi::win32 {
namespace {

std::string tempFolder() {
    wchar_t buf[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, buf);
    return u8(std::wstring_view(buf, n));
}

// The first letter from M on that names no drive.
char freeLetter() {
    const DWORD used = GetLogicalDrives();
    for (char c = 'M'; c <= 'Y'; ++c)
        if (!(used & (1u << (c - 'A')))) return c;
    return 'B';
}

class RealQueriesBehaviour : public ::testing::TestWithParam<testing::QueriesCase> {
  protected:
    void SetUp() override {
        base_ = tempFolder() + "raz-queries-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount64()) + "-" + GetParam().name;
        ASSERT_TRUE(CreateDirectoryW(longPath(base_)->c_str(), nullptr));
    }
    void TearDown() override { EXPECT_TRUE(removeScratch(base_)); }
    std::string base_;
};

TEST_P(RealQueriesBehaviour, Holds) {
    RealFiles files;
    testing::QueriesUnderTest t{
        files,
        base_,
        [](const std::string& p) { ASSERT_TRUE(CreateDirectoryW(longPath(p)->c_str(), nullptr)); },
        [](const std::string& p, const std::string& content) {
            Handle h(CreateFileW(longPath(p)->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(h) << p;
            DWORD wrote = 0;
            ASSERT_TRUE(WriteFile(h.get(), content.data(), DWORD(content.size()), &wrote, nullptr));
        },
        makeLink,
        freeLetter()};
    GetParam().run(t);
}

INSTANTIATE_TEST_SUITE_P(Table, RealQueriesBehaviour, ::testing::ValuesIn(testing::queriesCases()),
                         testing::queriesCaseName);

}  // namespace
}  // namespace raz::winapi::win32
