#include "monitor/drives.hpp"

namespace raz::monitor {

std::vector<DiscoInfo> discos(
    const std::vector<std::string>& roots,
    const std::function<std::optional<DriveSpace>(const std::string&)>& space) {
    std::vector<DiscoInfo> out;
    for (const auto& root : roots) {
        const auto s = space(root);
        if (!s || s->total == 0) continue;
        out.push_back({root.substr(0, 2), s->free, s->total});
    }
    return out;
}

}  // namespace raz::monitor
