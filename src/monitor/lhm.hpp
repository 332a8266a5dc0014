// LibreHardwareMonitor's web server (Options > Remote Web Server > Run): the program reads only
// http://127.0.0.1:8085/data.json, on loopback, with a short time limit and a size limit.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace raz::monitor {

inline constexpr int kLhmPort = 8085;

// The body of "/data.json" on 127.0.0.1:port; nullopt when nothing answers in time, the status
// is not 200 or the body is larger than kLhmMax.
std::optional<std::string> lerDataJson(int port = kLhmPort,
                                       std::chrono::milliseconds limit = std::chrono::seconds(1));

}  // namespace raz::monitor
