#include "actions/tweaks.hpp"

#include "run/wording.hpp"

#include <algorithm>
#include <array>

#include "winapi/environment.hpp"

namespace raz::actions {

std::uint32_t pageFileMiB(std::optional<std::uint64_t> totalPhysBytes) {
    const std::uint64_t installed = totalPhysBytes.value_or(0) >> 20;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(installed * 3 / 2, 8192, 32768));
}

std::optional<std::string> vmemScript(std::string_view systemDrive, std::uint32_t sizeMiB) {
    // The drive goes into the text between quotes: only a drive letter may.
    const auto checked = winapi::driveOf(systemDrive);
    if (!checked) return std::nullopt;
    const std::string& drive = *checked;
    const std::string size = std::to_string(sizeMiB);
    return run::psPrelude({"CimCmdlets"}) +
           "$cs=Get-CimInstance Win32_ComputerSystem; Set-CimInstance -InputObject $cs "
           "-Property @{AutomaticManagedPagefile=$false};\n"
           "$pf=Get-CimInstance Win32_PageFileSetting | Where-Object { $_.Name -like '" +
           drive +
           "*' };\n"
           "if(-not $pf){ $pf=New-CimInstance -ClassName Win32_PageFileSetting -Property "
           "@{Name='" +
           drive +
           "\\pagefile.sys'} };\n"
           "Set-CimInstance -InputObject $pf -Property @{InitialSize=[uint32]" +
           size + "; MaximumSize=[uint32]" + size + "}";
}

Status vmemFix(const StepDeps& env, const Emitter& emit) {
    std::optional<std::uint64_t> total;
    if (auto m = env.sys.memStatus()) total = m->TotalPhys;
    const std::uint32_t size = pageFileMiB(total);
    // The drive Windows is on, as Windows names its own folder (never the environment's).
    const auto script = vmemScript(winapi::systemDrive(env.sys).value_or(""), size);
    if (!script)
        return fail("A unidade do Windows não foi reconhecida; a memória virtual não foi mudada.");
    if (auto r = env.runner.streamCmd(run::psCmd(*script, run::kActionLimit), emit); !r) return r;
    emit("ok", "[OK] Memória virtual fixada pela sua RAM (" + run::numeroPt(size) +
                   " MB). Reinicie o PC.");
    return {};
}

Status refreshDesktop(winapi::SysParams& params, const Emitter& emit) {
    params.setAnimation(1);
    emit("out", "Alguns efeitos só somem por completo depois de reiniciar o PC.");
    return {};
}

Status applyMouse(winapi::SysParams& params, bool windowsDefault, const Emitter& emit) {
    const std::array<std::int32_t, 3> values = windowsDefault
                                                   ? std::array<std::int32_t, 3>{6, 10, 1}
                                                   : std::array<std::int32_t, 3>{0, 0, 0};
    if (params.setMouse(values)) emit("out", "[OK] Mouse atualizado na hora.");
    return {};
}

Status reiniciar(run::Runner& runner, const Emitter& emit) {
    emit("out", "Reiniciando o PC em 15 segundos...");
    return runner.sysRun("shutdown.exe", {"/r", "/t", "15", "/c",
                                          "RAZ Edevuradov: reiniciando o PC em 15 segundos."});
}

}  // namespace raz::actions
