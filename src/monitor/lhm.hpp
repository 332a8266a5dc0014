// LibreHardwareMonitor's web server (Options > Remote Web Server > Run): the program reads only
// http://127.0.0.1:8085/data.json, on loopback, with a short time limit and a size limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace raz::monitor {

inline constexpr int kLhmPort = 8085;

// What LibreHardwareMonitor's "/data.json" says: the hottest CPU package/core reading between
// 20 and 115 °C, and the GPU's temperature and core load.
struct LhmReading {
    std::optional<double> cpuTemp;
    std::optional<std::int64_t> gpuTemp;
    std::optional<std::int64_t> gpuUse;
};
// nullopt when the text is not the JSON tree LibreHardwareMonitor serves. Values may use a
// decimal comma (the user's locale) or point.
std::optional<LhmReading> lerLhm(std::string_view body);
inline constexpr std::size_t kLhmMax = 4u << 20;

// The body of "/data.json" on 127.0.0.1:port; nullopt when nothing answers in time, the status
// is not 200 or the body is larger than kLhmMax.
std::optional<std::string> lerDataJson(int port = kLhmPort,
                                       std::chrono::milliseconds limit = std::chrono::seconds(1));

}  // namespace raz::monitor
