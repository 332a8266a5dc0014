// The record of Memory Integrity's values from before the program changed them.
#pragma once

#include <string_view>

#include "actions/step.hpp"

namespace raz::actions {

// Memory Integrity as it was before "vbs_on": recorded in the app data folder unless a record
// is already there (a second apply must not take our own setting for the original), and put
// back by the undo. restoreMemoryIntegrity gives false when there is no usable record.
inline constexpr std::string_view kVbsRecord = "vbs_antes.json";
Status saveMemoryIntegrity(const StepDeps& env);
Result<bool> restoreMemoryIntegrity(const StepDeps& env, const Emitter& emit);

}  // namespace raz::actions
