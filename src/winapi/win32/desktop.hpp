#pragma once

#include "winapi/desktop.hpp"

namespace raz::winapi::win32 {

// The real desktop: advapi32 for privileges, ntdll for the standby list, user32 for displays.
class RealDesktop final : public Desktop {
  public:
    std::optional<DisplayDevice> displayDevice(std::uint32_t index) override;
    std::optional<DisplayMode> enumMode(std::string_view device, std::uint32_t index) override;
    bool changeFrequency(std::string_view device, const DisplayMode& mode, std::uint32_t hz,
                         bool persist) override;
    Status enablePrivilege(std::string_view name) override;
    std::int32_t purgeStandbyList() override;
};

}  // namespace raz::winapi::win32
