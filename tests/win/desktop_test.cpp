// Windows' own display, token and memory calls under Wine. Wine offers one display (its X11
// driver, or without an X display its null driver at 1024x768 and 60 Hz), holds the
// privileges of an administrator, and answers the standby purge with success without doing
// anything (so the purge is proved only by the unit tests over the fake).
#include <gtest/gtest.h>

#include "fakes/desktop_cases.hpp"
#include "winapi/win32/desktop.hpp"

namespace raz::winapi::win32 {
namespace {

class RealDesktopBehaviour : public ::testing::TestWithParam<testing::DesktopCase> {};

TEST_P(RealDesktopBehaviour, Holds) {
    RealDesktop desk;
    GetParam().run(desk);
}

INSTANTIATE_TEST_SUITE_P(Table, RealDesktopBehaviour, ::testing::ValuesIn(testing::desktopCases()),
                         testing::desktopCaseName);

TEST(RealDesktop, WineListsItsDisplay) {
    RealDesktop desk;
    const auto primary = primaryScreen(desk);
    ASSERT_TRUE(primary);
    EXPECT_TRUE(primary->Device.starts_with("\\\\.\\DISPLAY")) << primary->Device;
    EXPECT_FALSE(primary->GPU.empty());
    auto current = desk.enumMode(primary->Device, kEnumCurrentSettings);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->raw.size(), 220u);
    EXPECT_EQ(static_cast<int>(current->width), primary->W);
}

}  // namespace
}  // namespace raz::winapi::win32
