#include "actions/tweak_table.hpp"

#include <algorithm>

namespace raz::actions {

const Tweak* tweakOf(std::string_view key) {
    for (const auto& t : kTweaks)
        if (t.key == key) return &t;
    return nullptr;
}

std::vector<const Tweak*> tweaksAppliedBy(std::string_view id) {
    std::vector<const Tweak*> out;
    for (const auto& t : kTweaks)
        if (t.apply == id ||
            (id == "recomendado" &&
             std::find(kRecomendado.begin(), kRecomendado.end(), t.apply) != kRecomendado.end()))
            out.push_back(&t);
    return out;
}

const Tweak* undoneBy(std::string_view id) {
    if (id.starts_with(kRestaurarPrefix)) return tweakOf(id.substr(kRestaurarPrefix.size()));
    for (const auto& t : kTweaks)
        if (t.undo == id) return &t;
    return nullptr;
}

}  // namespace raz::actions
