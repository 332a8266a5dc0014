$PSModuleAutoloadingPreference = 'None'
$pastaModulos = [Environment]::SystemDirectory + '\WindowsPowerShell\v1.0\Modules\'
Import-Module -Name ($pastaModulos + 'Microsoft.PowerShell.Management'), ($pastaModulos + 'Microsoft.PowerShell.Utility') -ErrorAction Stop
# Retoma o Windows Update: apaga os valores de pausa, como o botao "Retomar atualizacoes".
$chave = 'HKLM:\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings'
$nomes = @('PauseUpdatesStartTime', 'PauseUpdatesExpiryTime',
    'PauseFeatureUpdatesStartTime', 'PauseFeatureUpdatesEndTime',
    'PauseQualityUpdatesStartTime', 'PauseQualityUpdatesEndTime')
$valores = Get-ItemProperty -Path $chave -ErrorAction SilentlyContinue
$apagados = 0
try {
    foreach ($nome in $nomes) {
        if ($valores -and ($valores.PSObject.Properties.Name -contains $nome)) {
            Remove-ItemProperty -Path $chave -Name $nome -ErrorAction Stop
            $apagados++
        }
    }
} catch {
    Write-Output "Nao foi possivel retomar o Windows Update: $($_.Exception.Message)"
    exit 1
}
if ($apagados -eq 0) {
    Write-Output 'O Windows Update nao estava pausado.'
} else {
    Write-Output 'Windows Update retomado.'
}
exit 0
