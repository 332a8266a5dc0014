// The action catalogue: the program's own one-click actions, with their steps, added to the
// table once at start. The tweaks' steps are built from the scripts that the tweak table names.
// Operations of other parts (shader caches, Game Mode, startup programs, per-game settings and
// graphics presets) are run through the interfaces those parts implement (actions/parts.hpp).
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "actions/action_table.hpp"
#include "actions/parts.hpp"
#include "actions/step.hpp"
#include "actions/tweak_table.hpp"

namespace raz::actions {

void addCatalogue(ActionTable& table, const StepDeps& env, const CatalogueDeps& parts);

}  // namespace raz::actions
