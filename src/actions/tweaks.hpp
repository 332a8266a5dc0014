// The tweaks the program performs itself, the power-plan queries that Game Mode and the
// status use, the graphics vendor of an adapter name and the tool shortcuts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "actions/step.hpp"

namespace raz::actions {

inline constexpr std::string_view kPlanoDaz = "4f52564f-0000-4000-8000-4f5256000001";
inline constexpr std::string_view kPlanoAltoDesempenho = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
inline constexpr std::string_view kUsbSubgroup = "2a737441-1930-4402-8d77-b2bebba308a3";
inline constexpr std::string_view kUsbSelectiveSuspend = "48e6b7a6-50f5-4782-a5d4-53bb8f07e226";

// Queries (they only read, and never fail: a tool that cannot run counts as "no").
std::string activePlan(run::Runner& runner);
bool planExists(run::Runner& runner, std::string_view guid);
bool usbSuspendOff(run::Runner& runner);
// "nvidia", "amd", "intel" or empty text.
std::string gpuKind(std::string_view adapterName);

// Tool shortcuts: id -> what the shell opens. A Windows program ("cleanmgr.exe") is opened
// from the system folder by its full path, never looked for in the current folder.
const std::map<std::string, std::string, std::less<>>& toolShortcuts();
Status runTool(winapi::System& sys, std::string_view id);

// Steps.
Status mitigOff(winapi::Registry& reg, const Emitter& emit);
Status mitigOn(winapi::Registry& reg, const Emitter& emit);
Status vmemFix(const Env& env, const Emitter& emit);
Status refreshDesktop(winapi::SysParams& params, const Emitter& emit);
Status applyMouse(winapi::SysParams& params, bool windowsDefault, const Emitter& emit);
Status pontoRestauracao(run::Runner& runner, const Emitter& emit);
Status reiniciar(run::Runner& runner, const Emitter& emit);
Status widgets(winapi::Registry& reg, bool off, const Emitter& emit);

// Memory Integrity as it was before "vbs_on": recorded in the app data folder unless a record
// is already there (a second apply must not take our own setting for the original), and put
// back by the undo. restoreMemoryIntegrity gives false when there is no usable record.
inline constexpr std::string_view kVbsRecord = "vbs_antes.json";
Status saveMemoryIntegrity(const Env& env);
Result<bool> restoreMemoryIntegrity(const Env& env, const Emitter& emit);

// The PowerShell texts, exposed so they can be checked against the PowerShell grammar.
// Page-file size in MiB for the installed memory (1.5x, between 8 and 32 GiB).
std::uint32_t pageFileMiB(std::optional<std::uint64_t> totalPhysBytes);
std::string vmemScript(std::string_view systemDrive, std::uint32_t sizeMiB);
std::string_view pontoScript();
inline constexpr std::string_view kCompressOff = "Disable-MMAgent -MemoryCompression";
inline constexpr std::string_view kCompressOn = "Enable-MMAgent -MemoryCompression";
inline constexpr std::string_view kVmemAuto =
    "$cs=Get-CimInstance Win32_ComputerSystem; Set-CimInstance -InputObject $cs -Property "
    "@{AutomaticManagedPagefile=$true}";

}  // namespace raz::actions
