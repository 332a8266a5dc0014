// Displays, refresh rates, privileges and the standby purge over the fake desktop.
#include <gtest/gtest.h>

#include "fakes/desktop_cases.hpp"
#include "fakes/fake_desktop.hpp"

namespace raz::winapi {
namespace {

using fakes::FakeDesktop;

class FakeDesktopBehaviour : public ::testing::TestWithParam<testing::DesktopCase> {};

TEST_P(FakeDesktopBehaviour, HoldsForTheLaptopAndMonitor) {
    FakeDesktop desk;
    desk.displays = FakeDesktop::laptopAndMonitor();
    GetParam().run(desk);
}

TEST_P(FakeDesktopBehaviour, HoldsWithoutDisplays) {
    FakeDesktop desk;
    GetParam().run(desk);
}

// A desktop whose token lacks what the purge needs, so the cases' failure paths run too.
TEST_P(FakeDesktopBehaviour, HoldsWhenWindowsRefusesThePurge) {
    FakeDesktop desk;
    desk.displays = FakeDesktop::laptopAndMonitor();
    desk.purgeStatus = static_cast<std::int32_t>(0xC0000061);  // STATUS_PRIVILEGE_NOT_HELD
    GetParam().run(desk);
    if (std::string(GetParam().name) == "PurgeStandbyFailsOnlyWithItsMessage") {
        EXPECT_FALSE(purgeStandby(desk));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FakeDesktopBehaviour, ::testing::ValuesIn(testing::desktopCases()),
                         testing::desktopCaseName);

TEST(Desktop, ScreensOfTheLaptopAndMonitor) {
    FakeDesktop desk;
    desk.displays = FakeDesktop::laptopAndMonitor();
    const auto list = screens(desk);
    ASSERT_EQ(list.size(), 2u);  // the detached third device is left out
    // 144 Hz at the current resolution counts; 165 Hz at a lower one does not.
    EXPECT_EQ(list[0].Device, "\\\\.\\DISPLAY1");
    EXPECT_EQ(list[0].GPU, "Intel(R) UHD Graphics");
    EXPECT_EQ(list[0].Hz, 60);
    EXPECT_EQ(list[0].MaxHz, 144);
    EXPECT_EQ(list[0].W, 1920);
    EXPECT_EQ(list[0].H, 1080);
    EXPECT_FALSE(list[0].Primary);
    EXPECT_TRUE(list[1].Primary);
    EXPECT_EQ(list[1].MaxHz, 75);
    // With the second primary, primaryScreen is the second; with none marked, the first.
    EXPECT_EQ(primaryScreen(desk)->Device, "\\\\.\\DISPLAY2");
    desk.displays[1].flags = kAttachedToDesktop;
    EXPECT_EQ(primaryScreen(desk)->Device, "\\\\.\\DISPLAY1");
    // A display whose current mode cannot be read is left out.
    desk.displays[0].readable = false;
    EXPECT_EQ(primaryScreen(desk)->Device, "\\\\.\\DISPLAY2");
    desk.displays[1].readable = false;
    EXPECT_EQ(primaryScreen(desk), std::nullopt);
}

TEST(Desktop, PrimaryAdapterReadsNoMode) {
    FakeDesktop desk;
    desk.displays = FakeDesktop::laptopAndMonitor();
    for (auto& d : desk.displays) d.readable = false;
    EXPECT_EQ(primaryAdapter(desk), "NVIDIA GeForce RTX 3060");
    // None marked primary: the first attached one; the detached third never counts.
    desk.displays[1].flags = kAttachedToDesktop;
    EXPECT_EQ(primaryAdapter(desk), "Intel(R) UHD Graphics");
    desk.displays[0].flags = 0;
    desk.displays[1].flags = 0;
    EXPECT_EQ(primaryAdapter(desk), "");
}

TEST(Desktop, OnlyTheFirstDevicesAndModesAreLookedAt) {
    FakeDesktop desk;
    for (int i = 0; i < 20; ++i) {
        FakeDesktop::Display d;
        d.device = "\\\\.\\DISPLAY" + std::to_string(i + 1);
        d.modes.assign(2100, {800, 600, 60});
        d.modes[2050].hz = 240;  // beyond the modes looked at
        d.modes[1999].hz = 100;
        desk.displays.push_back(d);
    }
    const auto list = screens(desk);
    ASSERT_EQ(list.size(), kMaxDisplayDevices);
    EXPECT_EQ(list[0].MaxHz, 100);
}

TEST(Desktop, SetHzChangesOnlyTheRateOfTheCurrentResolution) {
    FakeDesktop desk;
    desk.displays = FakeDesktop::laptopAndMonitor();
    const std::string panel = "\\\\.\\DISPLAY1";
    EXPECT_FALSE(setHz(desk, panel, 165, false));  // offered only at 1600x900
    EXPECT_EQ(screens(desk)[0].Hz, 60);
    // Try, keep, and go back.
    EXPECT_TRUE(setHz(desk, panel, 144, false));
    EXPECT_EQ(screens(desk)[0].Hz, 144);
    EXPECT_EQ(screens(desk)[0].W, 1920);
    EXPECT_TRUE(setHz(desk, panel, 144, true));
    EXPECT_EQ(desk.displays[0].savedHz, 144u);
    EXPECT_TRUE(setHz(desk, panel, 60, false));
    EXPECT_EQ(desk.displays[0].savedHz, 144u);
    ASSERT_EQ(desk.changes.size(), 4u);
    EXPECT_TRUE(desk.changes[2].persist);
    EXPECT_FALSE(desk.changes[3].persist);
    desk.displays[0].readable = false;
    EXPECT_FALSE(setHz(desk, panel, 60, false));
    EXPECT_EQ(desk.changes.size(), 4u);  // nothing asked of Windows without a current mode
}

TEST(Desktop, PurgeStandbyEnablesBothPrivilegesThenPurges) {
    FakeDesktop desk;
    EXPECT_TRUE(purgeStandby(desk));
    EXPECT_EQ(desk.privileges, (std::vector<std::string>{"SeProfileSingleProcessPrivilege",
                                                         "SeIncreaseQuotaPrivilege"}));
    EXPECT_EQ(desk.purges, 1);
    desk.purgeStatus = static_cast<std::int32_t>(0xC0000061);  // STATUS_PRIVILEGE_NOT_HELD
    const Status st = purgeStandby(desk);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, "o Windows recusou a limpeza da memória em cache");
}

}  // namespace
}  // namespace raz::winapi
