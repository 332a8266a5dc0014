// nvidia-smi: where it is, what it is asked and how its answer is read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace raz::monitor {

// The integer before the first ".", trimmed: "20.45" gives 20; "[N/A]" and "" give nullopt.
std::optional<std::int64_t> iptr(std::string_view text);

// nvidia-smi's answer to kNvidiaArgs: the first line's seven fields, or nullopt when it has
// fewer (an error text, nothing at all).
struct NvidiaReading {
    std::string name;
    std::optional<std::int64_t> temp, use, vramUsed, vramTot, power, fan;
};
std::optional<NvidiaReading> lerNvidia(std::string_view output);
inline const std::vector<std::string> kNvidiaArgs = {
    "--query-gpu=name,temperature.gpu,utilization.gpu,memory.used,memory.total,power.draw,"
    "fan.speed",
    "--format=csv,noheader,nounits"};

// Where nvidia-smi is: the system folder first, then NVIDIA Corporation\NVSMI in Program Files
// (both as Windows gives them, never from the environment); empty when neither exists.
std::string nvidiaSmi(const std::string& systemDir, const std::string& programFiles,
                      const std::function<bool(const std::string&)>& exists);

}  // namespace raz::monitor
