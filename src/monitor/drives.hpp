// The fixed drives and their free space, as the monitor shows them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace raz::monitor {

// One fixed drive.
struct DiscoInfo {
    std::string L;  // "C:"
    std::int64_t Free = 0;
    std::int64_t Total = 0;
    bool operator==(const DiscoInfo&) const = default;
};
struct DriveSpace {
    std::int64_t free = 0;  // available to the calling user
    std::int64_t total = 0;
};
// The fixed drives (roots "C:\" ...) that answer with a non-zero size, in the order given.
std::vector<DiscoInfo> discos(
    const std::vector<std::string>& roots,
    const std::function<std::optional<DriveSpace>(const std::string&)>& space);

}  // namespace raz::monitor
