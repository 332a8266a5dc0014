// An in-memory desktop for the tests of the refresh-rate, memory and diagnosis features:
// display devices with their modes, a token of privileges and the standby-list purge.
//
//   fakes::FakeDesktop desk;
//   desk.displays = fakes::FakeDesktop::laptopAndMonitor();
//   winapi::primaryScreen(desk)  // the monitor (second device), 2560x1440 at 60 of 75 Hz
//   winapi::setHz(desk, "\\\\.\\DISPLAY1", 144, false)  // true; desk.changes records it
//
// A rate change succeeds only for a mode the display offers at its current resolution, as
// Windows does; anything else returns false and leaves the mode as it was.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "winapi/desktop.hpp"

namespace raz::fakes {

class FakeDesktop final : public winapi::Desktop {
  public:
    struct Mode {
        std::uint32_t width, height, hz;
    };
    struct Display {
        std::string device;  // "\\.\DISPLAY1"
        std::string gpu;
        std::uint32_t flags = winapi::kAttachedToDesktop;
        std::vector<Mode> modes;
        std::size_t current = 0;    // index into modes
        bool readable = true;       // false: its current mode cannot be read
        std::uint32_t savedHz = 0;  // the rate last stored with persist
    };
    struct Change {
        std::string device;
        std::uint32_t hz;
        bool persist;
        bool ok;
    };

    // A laptop panel at 1920x1080 and 60 Hz that offers 144 Hz there and 165 Hz only at
    // 1600x900 (\\.\DISPLAY1, Intel); a primary monitor at 2560x1440 and 60 Hz offering 75 Hz
    // (\\.\DISPLAY2, NVIDIA); and a device that is present but not attached (\\.\DISPLAY3).
    static std::vector<Display> laptopAndMonitor();

    std::vector<Display> displays;
    std::vector<Change> changes;
    std::vector<std::string> privileges;  // enabled, in order
    std::int32_t purgeStatus = 0;         // what the purge returns (0: success)
    int purges = 0;

    std::optional<winapi::DisplayDevice> displayDevice(std::uint32_t index) override;
    std::optional<winapi::DisplayMode> enumMode(std::string_view device,
                                                std::uint32_t index) override;
    bool changeFrequency(std::string_view device, const winapi::DisplayMode& mode, std::uint32_t hz,
                         bool persist) override;
    // Names of the form "Se...Privilege" exist; others fail as LookupPrivilegeValueW does.
    Status enablePrivilege(std::string_view name) override;
    std::int32_t purgeStandbyList() override;

  private:
    Display* find(std::string_view device);
    std::mutex mu_;
};

}  // namespace raz::fakes
