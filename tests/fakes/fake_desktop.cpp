#include "fakes/fake_desktop.hpp"

#include "winapi/text.hpp"

namespace raz::fakes {

std::vector<FakeDesktop::Display> FakeDesktop::laptopAndMonitor() {
    auto display = [](std::string device, std::string gpu, std::uint32_t flags,
                      std::vector<Mode> modes) {
        Display d;
        d.device = std::move(device);
        d.gpu = std::move(gpu);
        d.flags = flags;
        d.modes = std::move(modes);
        return d;
    };
    return {
        display("\\\\.\\DISPLAY1", "Intel(R) UHD Graphics", winapi::kAttachedToDesktop,
                {{1920, 1080, 60},
                 {1600, 900, 60},
                 {1600, 900, 165},
                 {1920, 1080, 144},
                 {1280, 720, 60}}),
        display("\\\\.\\DISPLAY2", "NVIDIA GeForce RTX 3060",
                winapi::kAttachedToDesktop | winapi::kPrimaryDevice,
                {{2560, 1440, 60}, {2560, 1440, 75}, {1920, 1080, 120}}),
        display("\\\\.\\DISPLAY3", "NVIDIA GeForce RTX 3060", 0, {{1920, 1080, 240}}),
    };
}

FakeDesktop::Display* FakeDesktop::find(std::string_view device) {
    for (auto& d : displays)
        if (d.device == device) return &d;
    return nullptr;
}

std::optional<winapi::DisplayDevice> FakeDesktop::displayDevice(std::uint32_t index) {
    std::lock_guard<std::mutex> hold(mu_);
    if (index >= displays.size()) return std::nullopt;
    const auto& d = displays[index];
    return winapi::DisplayDevice{d.device, d.gpu, d.flags};
}

std::optional<winapi::DisplayMode> FakeDesktop::enumMode(std::string_view device,
                                                         std::uint32_t index) {
    std::lock_guard<std::mutex> hold(mu_);
    const Display* d = find(device);
    if (!d || d->modes.empty()) return std::nullopt;
    if (index == winapi::kEnumCurrentSettings) {
        if (!d->readable) return std::nullopt;
        index = static_cast<std::uint32_t>(d->current);
    }
    if (index >= d->modes.size()) return std::nullopt;
    const Mode& m = d->modes[index];
    return winapi::DisplayMode{m.width, m.height, m.hz, {}};
}

bool FakeDesktop::changeFrequency(std::string_view device, const winapi::DisplayMode& mode,
                                  std::uint32_t hz, bool persist) {
    std::lock_guard<std::mutex> hold(mu_);
    Display* d = find(device);
    bool ok = false;
    if (d) {
        for (std::size_t i = 0; i < d->modes.size(); ++i) {
            const Mode& m = d->modes[i];
            if (m.width == mode.width && m.height == mode.height && m.hz == hz) {
                d->current = i;
                if (persist) d->savedHz = hz;
                ok = true;
                break;
            }
        }
    }
    changes.push_back({std::string(device), hz, persist, ok});
    return ok;
}

Status FakeDesktop::enablePrivilege(std::string_view name) {
    std::lock_guard<std::mutex> hold(mu_);
    if (winapi::hasNul(name)) return winapi::nulTextError();
    if (!name.starts_with("Se") || !name.ends_with("Privilege"))
        return fail(
            "Não existe um mapeamento entre os nomes de conta e as identificações de segurança");
    privileges.emplace_back(name);
    return {};
}

std::int32_t FakeDesktop::purgeStandbyList() {
    std::lock_guard<std::mutex> hold(mu_);
    ++purges;
    return purgeStatus;
}

}  // namespace raz::fakes
