// The power plans: the program's own and Windows' high-performance plan, and the queries that
// Game Mode and the status make of powercfg.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "run/command.hpp"

namespace raz::actions {

inline constexpr std::string_view kPlanoDaz = "4f52564f-0000-4000-8000-4f5256000001";
inline constexpr std::string_view kPlanoAltoDesempenho = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
inline constexpr std::string_view kUsbSubgroup = "2a737441-1930-4402-8d77-b2bebba308a3";
inline constexpr std::string_view kUsbSelectiveSuspend = "48e6b7a6-50f5-4782-a5d4-53bb8f07e226";

// Queries (they only read, and never fail: a tool that cannot run counts as "no").
std::string activePlan(run::Runner& runner);
bool planExists(run::Runner& runner, std::string_view guid);
bool usbSuspendOff(run::Runner& runner);
// The same, nullopt when powercfg gave no setting to read (it could not run, or timed out).
std::optional<bool> readUsbSuspendOff(run::Runner& runner);

}  // namespace raz::actions
