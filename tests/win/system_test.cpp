// The real System's system folder and the process's safe defaults.
#include <gtest/gtest.h>

#include <cctype>

#include "winapi/win32/system.hpp"

namespace raz::winapi::win32 {
namespace {

// The folders the cleanups start from come from the shell, never from the environment.
TEST(RealSystem, KnownFoldersComeFromTheShell) {
    RealSystem sys;
    auto lower = [](std::string s) {
        for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string local = lower(sys.knownFolder(KnownFolder::LocalAppData));
    const std::string profile = lower(sys.knownFolder(KnownFolder::Profile));
    ASSERT_GT(profile.size(), 3u);
    EXPECT_TRUE(local.starts_with(profile + "\\")) << local << " " << profile;
    EXPECT_TRUE(local.ends_with("\\appdata\\local")) << local;
    EXPECT_TRUE(lower(sys.knownFolder(KnownFolder::Windows)).ends_with(":\\windows"));
    wchar_t was[32768];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", was, 32768);
    SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\outro");
    EXPECT_EQ(lower(sys.knownFolder(KnownFolder::LocalAppData)), local);
    SetEnvironmentVariableW(L"LOCALAPPDATA", n > 0 && n < 32768 ? was : nullptr);
}

// Acting as the player ends with the scope: the thread has no token of its own afterwards. That
// the token is the player's and keeps files of the player's only is Windows' to show (Wine
// enforces no access lists).
TEST(RealSystem, ThePlayersRightsEndWithTheirScope) {
    RealSystem sys;
    auto threadToken = [] {
        HANDLE t = nullptr;
        const bool has = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &t) != 0;
        if (t) CloseHandle(t);
        return has;
    };
    ASSERT_FALSE(threadToken());
    {
        auto scope = sys.actAsPlayer();
        if (scope) {
            EXPECT_TRUE(threadToken());
        }
    }
    EXPECT_FALSE(threadToken());
}

TEST(RealSystem, SecureDefaultsMakeTheSystemFolderCurrent) {
    RealSystem sys;
    const std::string dir = sys.systemDir();
    ASSERT_GT(dir.size(), 3u);
    EXPECT_EQ(dir[1], ':');
    std::string lower = dir;
    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(lower.ends_with("\\system32")) << dir;

    wchar_t before[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_GT(n, 0u);
    const Status r = sys.secureProcessDefaults();
    EXPECT_TRUE(r) << r.error().message;
    wchar_t now[MAX_PATH];
    const DWORD m = GetCurrentDirectoryW(MAX_PATH, now);
    EXPECT_EQ(u8(std::wstring_view(now, m)), dir);
    // Libraries still load by name from the system folder.
    HMODULE lib = LoadLibraryExW(L"version.dll", nullptr, 0);
    EXPECT_NE(lib, nullptr);
    if (lib) FreeLibrary(lib);
    SetCurrentDirectoryW(before);
}

// The known folders come from Windows, whatever the environment says.
TEST(RealSystem, KnownFoldersComeFromWindowsNotTheEnvironment) {
    RealSystem sys;
    wchar_t savedPf[MAX_PATH], savedRoot[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"ProgramFiles", savedPf, MAX_PATH);
    const DWORD m = GetEnvironmentVariableW(L"SystemRoot", savedRoot, MAX_PATH);
    SetEnvironmentVariableW(L"ProgramFiles", L"C:\\users\\hostil");
    SetEnvironmentVariableW(L"SystemRoot", L"C:\\users\\hostil");
    const std::string pf = sys.programFiles(), windows = sys.windowsDir();
    SetEnvironmentVariableW(L"ProgramFiles", n ? savedPf : nullptr);
    SetEnvironmentVariableW(L"SystemRoot", m ? savedRoot : nullptr);
    EXPECT_NE(pf.find("Program Files"), std::string::npos) << pf;
    EXPECT_EQ(pf.find("hostil"), std::string::npos) << pf;
    EXPECT_NE(sys.programFilesX86().find("Program Files (x86)"), std::string::npos);
    EXPECT_EQ(windows.find("hostil"), std::string::npos) << windows;
    EXPECT_EQ(systemDrive(sys), windows.substr(0, 2));
}

// A second copy sees the first one's mutex, owned as our own objects are, and stays out; the
// first copy's release lets the next one in.
TEST(RealSystem, TheSingleInstanceMutexHandsOver) {
    RealSystem first, second, third;
    ASSERT_TRUE(first.singleInstance());
    EXPECT_FALSE(second.singleInstance());
    first.releaseSingleInstance();
    EXPECT_TRUE(third.singleInstance());
    third.releaseSingleInstance();
}

}  // namespace
}  // namespace raz::winapi::win32
