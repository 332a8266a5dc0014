// Desktop services that are neither registry values nor tools: privileges of the program's
// own token, purging the standby memory list, and the displays with their refresh rates.
// The display logic (screens, primaryScreen, setHz) is written over the three display calls
// of DisplayDriver, so that it runs the same over Windows (win32/) and over a fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace raz::winapi {

// One display attached to the desktop.
struct Screen {
    std::string Device;  // "\\.\DISPLAY1"
    std::string GPU;     // the adapter driving it
    int Hz = 0;          // current refresh rate
    int MaxHz = 0;       // highest rate offered at the current resolution (at least Hz)
    int W = 0;
    int H = 0;
    bool Primary = false;
};

// EnumDisplaySettingsW's mode index for the current mode (ENUM_CURRENT_SETTINGS).
inline constexpr std::uint32_t kEnumCurrentSettings = 0xFFFFFFFF;
// DISPLAY_DEVICEW state flags.
inline constexpr std::uint32_t kAttachedToDesktop = 0x1;
inline constexpr std::uint32_t kPrimaryDevice = 0x4;
// Display devices and modes looked at, at most.
inline constexpr std::uint32_t kMaxDisplayDevices = 16;
inline constexpr std::uint32_t kMaxDisplayModes = 2000;

// A display device as EnumDisplayDevicesW reports it.
struct DisplayDevice {
    std::string name;    // DeviceName
    std::string string;  // DeviceString
    std::uint32_t stateFlags = 0;
};

// A display mode (DEVMODEW). raw keeps the whole record as Windows gave it, so that a change
// made from it alters the rate alone.
struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frequency = 0;
    std::string raw;
};

class DisplayDriver {
  public:
    virtual ~DisplayDriver() = default;
    // EnumDisplayDevicesW (no parent device, flags 0); nullopt when the call fails.
    virtual std::optional<DisplayDevice> displayDevice(std::uint32_t index) = 0;
    // enumMode: EnumDisplaySettingsW for the device and mode index (kEnumCurrentSettings for
    // the current mode); nullopt when the call fails.
    virtual std::optional<DisplayMode> enumMode(std::string_view device, std::uint32_t index) = 0;
    // ChangeDisplaySettingsExW with `mode` changed to the rate hz and the fields mask set to
    // the display frequency alone; CDS_UPDATEREGISTRY when persist. True on success.
    virtual bool changeFrequency(std::string_view device, const DisplayMode& mode, std::uint32_t hz,
                                 bool persist) = 0;
};

class Desktop : public DisplayDriver {
  public:
    // Enables a privilege that the account holds in the program's own token. A privilege the
    // account does not hold at all is not reported as a failure (AdjustTokenPrivileges).
    virtual Status enablePrivilege(std::string_view name) = 0;
    // NtSetSystemInformation(SystemMemoryListInformation, MemoryPurgeStandbyList): its status.
    virtual std::int32_t purgeStandbyList() = 0;
};

// Frees the memory that Windows keeps in its standby list: "o Windows recusou a limpeza da
// memória em cache" when refused (a privilege that could not be enabled shows up so).
Status purgeStandby(Desktop& desktop);

// The displays attached to the desktop whose current mode can be read.
std::vector<Screen> screens(DisplayDriver& driver);
// The display marked primary, else the first one; nullopt without displays.
std::optional<Screen> primaryScreen(DisplayDriver& driver);
// The graphics adapter of the primary display (else of the first attached one), without
// reading any display mode; empty without displays.
std::string primaryAdapter(DisplayDriver& driver);
// Changes only the refresh rate of the device's current mode; persist stores it as the
// display's saved mode. False when the mode cannot be read or Windows refuses the rate.
bool setHz(DisplayDriver& driver, std::string_view device, std::uint32_t hz, bool persist);

}  // namespace raz::winapi
