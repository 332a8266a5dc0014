// The action catalogue: the program's own one-click actions, with their steps, added to the
// registry once at start. Operations of other parts (shader caches, Game Mode, startup programs,
// per-game settings and graphics presets) are reached by name through the registry, so each of
// those parts offers them when it joins the program.
#pragma once

#include "actions/registry.hpp"
#include "actions/step.hpp"

namespace raz::actions {

void addCatalogue(Registry& registry, const Env& env);

}  // namespace raz::actions
