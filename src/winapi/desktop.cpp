#include "winapi/desktop.hpp"

namespace raz::winapi {

Status purgeStandby(Desktop& desktop) {
    // Either may be missing from the token; the purge itself tells whether it mattered.
    (void)desktop.enablePrivilege("SeProfileSingleProcessPrivilege");
    (void)desktop.enablePrivilege("SeIncreaseQuotaPrivilege");
    if (desktop.purgeStandbyList() != 0)
        return fail("o Windows recusou a limpeza da memória em cache");
    return {};
}

std::vector<Screen> screens(DisplayDriver& driver) {
    std::vector<Screen> out;
    for (std::uint32_t i = 0; i < kMaxDisplayDevices; ++i) {
        auto dev = driver.displayDevice(i);
        if (!dev) break;
        if (!(dev->stateFlags & kAttachedToDesktop)) continue;
        auto current = driver.enumMode(dev->name, kEnumCurrentSettings);
        if (!current) continue;
        Screen s;
        s.Device = dev->name;
        s.GPU = dev->string;
        s.Hz = static_cast<int>(current->frequency);
        s.MaxHz = s.Hz;
        s.W = static_cast<int>(current->width);
        s.H = static_cast<int>(current->height);
        s.Primary = (dev->stateFlags & kPrimaryDevice) != 0;
        // Only modes of the current resolution count; colour depth and interlacing do not.
        for (std::uint32_t m = 0; m < kMaxDisplayModes; ++m) {
            auto mode = driver.enumMode(dev->name, m);
            if (!mode) break;
            if (mode->width == current->width && mode->height == current->height &&
                static_cast<int>(mode->frequency) > s.MaxHz)
                s.MaxHz = static_cast<int>(mode->frequency);
        }
        out.push_back(std::move(s));
    }
    return out;
}

std::optional<Screen> primaryScreen(DisplayDriver& driver) {
    auto list = screens(driver);
    if (list.empty()) return std::nullopt;
    for (auto& s : list)
        if (s.Primary) return std::move(s);
    return std::move(list.front());
}

std::string primaryAdapter(DisplayDriver& driver) {
    std::string first;
    for (std::uint32_t i = 0; i < kMaxDisplayDevices; ++i) {
        auto dev = driver.displayDevice(i);
        if (!dev) break;
        if (!(dev->stateFlags & kAttachedToDesktop)) continue;
        if (dev->stateFlags & kPrimaryDevice) return dev->string;
        if (first.empty()) first = dev->string;
    }
    return first;
}

bool setHz(DisplayDriver& driver, std::string_view device, std::uint32_t hz, bool persist) {
    auto current = driver.enumMode(device, kEnumCurrentSettings);
    if (!current) return false;
    return driver.changeFrequency(device, *current, hz, persist);
}

}  // namespace raz::winapi
