// Addresses fixed at build time: the vendors' driver pages opened by the tool shortcuts and
// the invite to the program's community chat.
#pragma once

namespace raz::actions::links {

inline constexpr const char* kNvidiaDrivers = "https://www.nvidia.com/pt-br/drivers/";
inline constexpr const char* kAmdDrivers = "https://www.amd.com/pt/support/download/drivers.html";
inline constexpr const char* kIntelDrivers =
    "https://www.intel.com.br/content/www/br/pt/support/detect.html";
inline constexpr const char* kDiscord = "https://discord.gg/razedevuradov";

}  // namespace raz::actions::links
