$PSModuleAutoloadingPreference = 'None'
$pastaModulos = [Environment]::SystemDirectory + '\WindowsPowerShell\v1.0\Modules\'
Import-Module -Name ($pastaModulos + 'Microsoft.PowerShell.Utility'), ($pastaModulos + 'NetAdapter'), ($pastaModulos + 'CimCmdlets') -ErrorAction Stop
# Devolve aos adaptadores de rede fisicos a economia de energia padrao do Windows: a opcao
# "O computador pode desligar este dispositivo para economizar energia" ligada e o Ethernet
# com eficiencia energetica (EEE) no valor de fabrica do driver.
$falhas = 0
$adaptadores = @(Get-NetAdapter -Physical -ErrorAction SilentlyContinue)
if ($adaptadores.Count -eq 0) {
    Write-Output 'Nenhum adaptador de rede fisico encontrado; nada para desfazer.'
    exit 0
}
$energia = @(Get-CimInstance -Namespace 'root\wmi' -ClassName MSPower_DeviceEnable -ErrorAction SilentlyContinue)
foreach ($a in $adaptadores) {
    $nome = $a.Name
    try {
        $item = $null
        if ($a.PnPDeviceID) {
            $prefixo = $a.PnPDeviceID + '_'
            $item = $energia | Where-Object { $_.InstanceName -and $_.InstanceName.StartsWith($prefixo, [StringComparison]::OrdinalIgnoreCase) } | Select-Object -First 1
        }
        if ($item) {
            Set-CimInstance -InputObject $item -Property @{ Enable = $true } -ErrorAction Stop
            Write-Output "${nome}: economia de energia da placa de volta ao padrao do Windows."
        }
        $eee = Get-NetAdapterAdvancedProperty -Name $nome -AllProperties -ErrorAction SilentlyContinue | Where-Object { $_.RegistryKeyword -eq '*EEE' }
        if ($eee) {
            Reset-NetAdapterAdvancedProperty -InputObject $eee -NoRestart -ErrorAction Stop
            Write-Output "${nome}: Ethernet com eficiencia energetica (EEE) no padrao do driver."
        }
    } catch {
        Write-Output "${nome}: falhou - $($_.Exception.Message)"
        $falhas++
    }
}
if ($falhas -gt 0) { exit 1 }
exit 0
