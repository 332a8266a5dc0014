// The smaller tweaks the program performs itself: virtual memory sized by the installed memory,
// memory compression, desktop effects, the mouse and the restart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "actions/step.hpp"
#include "run/psprelude.hpp"

namespace raz::actions {

// Steps.
Status vmemFix(const StepDeps& env, const Emitter& emit);
Status refreshDesktop(winapi::SysParams& params, const Emitter& emit);
Status applyMouse(winapi::SysParams& params, bool windowsDefault, const Emitter& emit);
Status reiniciar(run::Runner& runner, const Emitter& emit);

// The PowerShell texts, exposed so they can be checked against the PowerShell grammar.
// Page-file size in MiB for the installed memory (1.5x, between 8 and 32 GiB).
std::uint32_t pageFileMiB(std::optional<std::uint64_t> totalPhysBytes);
// nullopt when systemDrive is not one letter and a colon: it is spliced into the text.
std::optional<std::string> vmemScript(std::string_view systemDrive, std::uint32_t sizeMiB);
inline const std::string kCompressOff =
    run::psPrelude({"MMAgent"}) + "Disable-MMAgent -MemoryCompression";
inline const std::string kCompressOn =
    run::psPrelude({"MMAgent"}) + "Enable-MMAgent -MemoryCompression";
inline const std::string kVmemAuto =
    run::psPrelude({"CimCmdlets"}) +
    "$cs=Get-CimInstance Win32_ComputerSystem; Set-CimInstance -InputObject $cs -Property "
    "@{AutomaticManagedPagefile=$true}";

}  // namespace raz::actions
