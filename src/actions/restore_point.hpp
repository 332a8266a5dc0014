// A Windows restore point made before the tweaks, whatever the daily limit says.
#pragma once

#include <string_view>

#include "actions/step.hpp"

namespace raz::actions {

Status pontoRestauracao(run::Runner& runner, const Emitter& emit);
// The PowerShell text, exposed so it can be checked against the PowerShell grammar.
const std::string& pontoScript();

}  // namespace raz::actions
