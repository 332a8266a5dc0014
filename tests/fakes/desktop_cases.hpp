// The desktop's behaviour table: what must hold of any display set and token, run against
// the fake (tests/unit) and against Windows' own calls under Wine (tests/win).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "winapi/desktop.hpp"

namespace raz::testing {

struct DesktopCase {
    const char* name;
    void (*run)(winapi::Desktop&);
};

namespace desktop_cases {

inline void screensAreTheAttachedReadableDisplays(winapi::Desktop& d) {
    const auto list = winapi::screens(d);
    std::size_t attachedReadable = 0;
    for (std::uint32_t i = 0; i < winapi::kMaxDisplayDevices; ++i) {
        auto dev = d.displayDevice(i);
        if (!dev) break;
        if ((dev->stateFlags & winapi::kAttachedToDesktop) &&
            d.enumMode(dev->name, winapi::kEnumCurrentSettings))
            ++attachedReadable;
    }
    EXPECT_EQ(list.size(), attachedReadable);
    for (const auto& s : list) {
        EXPECT_FALSE(s.Device.empty());
        EXPECT_GT(s.W, 0) << s.Device;
        EXPECT_GT(s.H, 0) << s.Device;
        EXPECT_GE(s.MaxHz, s.Hz) << s.Device;
    }
    const auto primary = winapi::primaryScreen(d);
    ASSERT_EQ(primary.has_value(), !list.empty());
    if (!primary) return;
    const winapi::Screen* want = &list.front();
    for (const auto& s : list)
        if (s.Primary) {
            want = &s;
            break;
        }
    EXPECT_EQ(primary->Device, want->Device);
}

inline void unofferedRateIsRefusedAndChangesNothing(winapi::Desktop& d) {
    EXPECT_FALSE(winapi::setHz(d, "\\\\.\\DISPLAY99", 60, false));
    const auto before = winapi::primaryScreen(d);
    if (!before) return;
    EXPECT_FALSE(
        winapi::setHz(d, before->Device, static_cast<std::uint32_t>(before->MaxHz + 1000), false));
    const auto after = winapi::primaryScreen(d);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Hz, before->Hz);
    EXPECT_EQ(after->W, before->W);
}

inline void purgeStandbyFailsOnlyWithItsMessage(winapi::Desktop& d) {
    const Status st = winapi::purgeStandby(d);
    if (!st) {
        EXPECT_EQ(st.error().message, "o Windows recusou a limpeza da memória em cache");
    }
}

inline void enablePrivilegeReportsUnknownNames(winapi::Desktop& d) {
    const Status known = d.enablePrivilege("SeIncreaseQuotaPrivilege");
    EXPECT_TRUE(known) << known.error().message;
    const Status unknown = d.enablePrivilege("RazPrivilegioInexistente");
    ASSERT_FALSE(unknown);
    EXPECT_FALSE(unknown.error().message.empty());
    EXPECT_FALSE(d.enablePrivilege(std::string("SeIncrease\0QuotaPrivilege", 25)));
}

}  // namespace desktop_cases

inline const std::vector<DesktopCase>& desktopCases() {
    using namespace desktop_cases;
    static const std::vector<DesktopCase> cases = {
        {"ScreensAreTheAttachedReadableDisplays", screensAreTheAttachedReadableDisplays},
        {"UnofferedRateIsRefusedAndChangesNothing", unofferedRateIsRefusedAndChangesNothing},
        {"PurgeStandbyFailsOnlyWithItsMessage", purgeStandbyFailsOnlyWithItsMessage},
        {"EnablePrivilegeReportsUnknownNames", enablePrivilegeReportsUnknownNames},
    };
    return cases;
}

inline std::string desktopCaseName(const ::testing::TestParamInfo<DesktopCase>& info) {
    return info.param.name;
}

}  // namespace raz::testing
