#include "actions/restore_point.hpp"

#include <string>

#include "run/psprelude.hpp"

namespace raz::actions {

const std::string& pontoScript() {
    static const std::string script =
        run::psPrelude({"Microsoft.PowerShell.Management", "Microsoft.PowerShell.Utility"}) +
        "$k='HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore'\n"
        "$old=(Get-ItemProperty -Path $k -Name SystemRestorePointCreationFrequency "
        "-ErrorAction SilentlyContinue).SystemRestorePointCreationFrequency\n"
        "try { Enable-ComputerRestore -Drive ($env:SystemDrive + '\\') -ErrorAction Stop } "
        "catch {}\n"
        "New-ItemProperty -Path $k -Name SystemRestorePointCreationFrequency -Value 0 "
        "-PropertyType DWord -Force | Out-Null\n"
        "try { Checkpoint-Computer -Description 'RAZ Edevuradov' -RestorePointType "
        "MODIFY_SETTINGS -ErrorAction Stop; Write-Output 'OK' } catch { Write-Output ('ERRO: "
        "' + $_.Exception.Message) }\n"
        "if ($null -eq $old) { Remove-ItemProperty -Path $k -Name "
        "SystemRestorePointCreationFrequency -ErrorAction SilentlyContinue } else { "
        "Set-ItemProperty -Path $k -Name SystemRestorePointCreationFrequency -Value $old }";
    return script;
}

Status pontoRestauracao(run::Runner& runner, const Emitter& emit) {
    emit("out", "Criando ponto de restauração (pode levar 1 minuto)...");
    const std::string out = run::runPS(runner, pontoScript(), run::kActionLimit);
    if (out.find("OK") != std::string::npos && out.find("ERRO") == std::string::npos) {
        emit("ok", "[OK] Ponto de restauração criado");
    } else {
        emit("out",
             "Não foi possível criar o ponto de restauração agora (o Windows permite só um por dia "
             "ou a Proteção do Sistema está desligada). Seguindo assim mesmo.");
    }
    return {};
}

}  // namespace raz::actions
