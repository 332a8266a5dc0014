// The app window: a Chromium-based browser in app mode on the page address, with a
// private profile under the app data folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "winapi/registry.hpp"
#include "winapi/system.hpp"

namespace raz::app {

// The window's profile folder, in the app data folder.
inline constexpr const char* kWindowProfile = "janela";

using ExistsFn = std::function<bool(const std::string&)>;

// The candidates in the order they are tried (the Edge "App Paths" entry only when set).
std::vector<std::string> browserCandidates(winapi::System& sys, winapi::Registry& reg);
// The first candidate that exists, or empty text.
std::string findBrowser(winapi::System& sys, winapi::Registry& reg, const ExistsFn& exists);

// The seven arguments of the app window.
std::vector<std::string> windowArgs(const std::string& address, const std::string& profileDir);

// Opens the window (or, without a browser, the default browser on the address).
Status openWindow(winapi::System& sys, winapi::Registry& reg, const ExistsFn& exists,
                  const std::string& appDir, const std::string& address);

}  // namespace raz::app
