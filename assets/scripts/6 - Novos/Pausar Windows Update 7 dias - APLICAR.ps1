$PSModuleAutoloadingPreference = 'None'
$pastaModulos = [Environment]::SystemDirectory + '\WindowsPowerShell\v1.0\Modules\'
Import-Module -Name ($pastaModulos + 'Microsoft.PowerShell.Management'), ($pastaModulos + 'Microsoft.PowerShell.Utility') -ErrorAction Stop
# Pausa o Windows Update por 7 dias, como o botao "Pausar por 1 semana" das Configuracoes:
# os mesmos valores, com as datas em UTC no formato do Windows (2025-06-01T10:00:00Z).
$chave = 'HKLM:\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings'
$formato = "yyyy-MM-dd'T'HH:mm:ss'Z'"
$cultura = [Globalization.CultureInfo]::InvariantCulture
$agora = [DateTime]::UtcNow
$fim = $agora.AddDays(7)
$inicio = $agora.ToString($formato, $cultura)
$termino = $fim.ToString($formato, $cultura)
try {
    if (-not (Test-Path -Path $chave)) {
        New-Item -Path $chave -Force -ErrorAction Stop | Out-Null
    }
    foreach ($nome in @('PauseUpdatesStartTime', 'PauseFeatureUpdatesStartTime', 'PauseQualityUpdatesStartTime')) {
        New-ItemProperty -Path $chave -Name $nome -Value $inicio -PropertyType String -Force -ErrorAction Stop | Out-Null
    }
    foreach ($nome in @('PauseUpdatesExpiryTime', 'PauseFeatureUpdatesEndTime', 'PauseQualityUpdatesEndTime')) {
        New-ItemProperty -Path $chave -Name $nome -Value $termino -PropertyType String -Force -ErrorAction Stop | Out-Null
    }
} catch {
    Write-Output "Nao foi possivel pausar o Windows Update: $($_.Exception.Message)"
    exit 1
}
Write-Output "Windows Update pausado ate $($fim.ToLocalTime().ToString('dd/MM/yyyy HH:mm', $cultura))."
exit 0
