$PSModuleAutoloadingPreference = 'None'
$pastaModulos = [Environment]::SystemDirectory + '\WindowsPowerShell\v1.0\Modules\'
Import-Module -Name ($pastaModulos + 'Microsoft.PowerShell.Utility'), ($pastaModulos + 'NetAdapter'), ($pastaModulos + 'CimCmdlets') -ErrorAction Stop
# Tira dos adaptadores de rede fisicos a economia de energia que faz a placa "dormir" e
# derrubar o ping: a opcao "O computador pode desligar este dispositivo para economizar
# energia" e o Ethernet com eficiencia energetica (EEE). Wake-on-LAN e o resto ficam como estao.
$falhas = 0
$adaptadores = @(Get-NetAdapter -Physical -ErrorAction SilentlyContinue)
if ($adaptadores.Count -eq 0) {
    Write-Output 'Nenhum adaptador de rede fisico encontrado.'
    exit 1
}
# A opcao do Gerenciador de Dispositivos mora na classe MSPower_DeviceEnable, uma instancia
# por dispositivo, com o nome da instancia comecando pela identificacao PnP do adaptador.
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
            Set-CimInstance -InputObject $item -Property @{ Enable = $false } -ErrorAction Stop
            Write-Output "${nome}: o Windows nao desliga mais a placa para economizar energia."
        }
        # Busca exata: -RegistryKeyword aceita curingas, e o nome padrao comeca com "*".
        $eee = Get-NetAdapterAdvancedProperty -Name $nome -AllProperties -ErrorAction SilentlyContinue | Where-Object { $_.RegistryKeyword -eq '*EEE' }
        if ($eee) {
            Set-NetAdapterAdvancedProperty -InputObject $eee -RegistryValue '0' -NoRestart -ErrorAction Stop
            Write-Output "${nome}: Ethernet com eficiencia energetica (EEE) desligado."
        }
    } catch {
        Write-Output "${nome}: falhou - $($_.Exception.Message)"
        $falhas++
    }
}
if ($falhas -gt 0) { exit 1 }
Write-Output 'Pronto. Reinicie o PC para valer por completo.'
exit 0
