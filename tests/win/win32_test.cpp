// The one owner of Win32 resources: closed exactly once on every path, moved without a
// second close, and a failed call's INVALID_HANDLE_VALUE taken as no handle at all.
#include <gtest/gtest.h>

#include <utility>

#include "winapi/win32/win32.hpp"

namespace raz::winapi::win32 {
namespace {

bool isOpen(HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != 0;
}

TEST(Owned, ClosesOnceWhateverTheWayOut) {
    const HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(raw);
    {
        Handle first(raw);
        Handle second(std::move(first));
        EXPECT_FALSE(first);
        first = std::move(second);  // back again: still open, still one owner
        EXPECT_FALSE(second);
        EXPECT_TRUE(isOpen(raw));
    }
    EXPECT_FALSE(isOpen(raw));

    const HANDLE kept = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Handle(kept).release();  // released: the caller owns it now
    EXPECT_TRUE(isOpen(kept));
    Handle replaced(kept);
    replaced.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_FALSE(isOpen(kept));

    Handle failed(
        CreateFileW(L"C:\\raz-nao-existe\\x", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.get(), nullptr);
}

TEST(Owned, KeysCloseToo) {
    HKEY raw = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &raw), ERROR_SUCCESS);
    {
        Key key(raw);
        EXPECT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
    }
    EXPECT_NE(RegQueryInfoKeyW(raw, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
}

}  // namespace
}  // namespace raz::winapi::win32
