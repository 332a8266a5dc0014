$PSModuleAutoloadingPreference = 'None'
$pastaModulos = [Environment]::SystemDirectory + '\WindowsPowerShell\v1.0\Modules\'
Import-Module -Name ($pastaModulos + 'Microsoft.PowerShell.Management'), ($pastaModulos + 'Microsoft.PowerShell.Utility'), ($pastaModulos + 'NetAdapter'), ($pastaModulos + 'DnsClient') -ErrorAction Stop
# Troca o DNS dos adaptadores de rede ligados pelo da Cloudflare (1.1.1.1 e 1.0.0.1, e os
# equivalentes em IPv6). Antes guarda o DNS de cada adaptador em dns_backup.json, na pasta de
# dados do programa (so administradores gravam nela), que o DESFAZER usa para voltar ao que era. A copia e
# tambem o que o programa le para mostrar o DNS como aplicado: se nenhum adaptador mudou, a copia
# feita nesta execucao e apagada de novo.
$ipv4 = @('1.1.1.1', '1.0.0.1')
$ipv6 = @('2606:4700:4700::1111', '2606:4700:4700::1001')
# A pasta de dados do programa: a que contem a pasta destes scripts (s_...\6 - Novos).
$pasta = Split-Path -LiteralPath (Split-Path -LiteralPath $PSScriptRoot -Parent) -Parent
if (-not $PSScriptRoot -or -not (Test-Path -LiteralPath $pasta -PathType Container)) {
    Write-Output 'A pasta de dados do programa nao foi encontrada; o DNS nao foi mudado.'
    exit 1
}
$arquivo = Join-Path $pasta 'dns_backup.json'

$adaptadores = @(Get-NetAdapter -Physical -ErrorAction SilentlyContinue | Where-Object { $_.Status -eq 'Up' })
if ($adaptadores.Count -eq 0) {
    Write-Output 'Nenhum adaptador de rede ligado encontrado; o DNS nao foi mudado.'
    exit 1
}

# So os servidores digitados a mao ficam no registro da interface (NameServer); os que vem do
# roteador (DHCP) nao, e voltam sozinhos quando a interface volta ao automatico.
function Get-DnsFixo([string]$chave) {
    $valor = (Get-ItemProperty -Path $chave -Name NameServer -ErrorAction SilentlyContinue).NameServer
    if (-not $valor) { return }
    $valor -split '[,\s]+' | Where-Object { $_ }
}

# A copia gravada nesta execucao ($copiaDestaVez). Uma copia que ja existia antes guarda o DNS
# original e nunca e apagada aqui.
$copiaDestaVez = $false
function Remove-CopiaDestaVez {
    if ($copiaDestaVez -and (Test-Path -LiteralPath $arquivo)) {
        try {
            Remove-Item -LiteralPath $arquivo -Force -ErrorAction Stop
        } catch {
            Write-Output "Nao foi possivel apagar a copia do DNS feita agora ($arquivo): $($_.Exception.Message)"
            return
        }
    }
}

# Uma copia que ja existe e a do DNS original: regrava-la agora guardaria o da Cloudflare.
if (Test-Path -LiteralPath $arquivo) {
    Write-Output 'A copia do DNS anterior ja existia e foi mantida.'
} else {
    # Daqui em diante, o que houver nesse caminho foi gravado por esta execucao.
    $copiaDestaVez = $true
    $copia = foreach ($a in $adaptadores) {
        $guid = $a.InterfaceGuid
        [pscustomobject]@{
            nome = $a.Name
            guid = $guid
            ipv4 = @(Get-DnsFixo "HKLM:\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces\$guid")
            ipv6 = @(Get-DnsFixo "HKLM:\SYSTEM\CurrentControlSet\Services\Tcpip6\Parameters\Interfaces\$guid")
        }
    }
    try {
        $json = ConvertTo-Json -InputObject ([pscustomobject]@{ adaptadores = @($copia) }) -Depth 5
        Set-Content -LiteralPath $arquivo -Value $json -Encoding UTF8 -ErrorAction Stop
        Write-Output "DNS anterior guardado em $arquivo."
    } catch {
        Write-Output "Nao foi possivel guardar o DNS anterior; nada foi mudado: $($_.Exception.Message)"
        # Uma copia pela metade seria lida como DNS aplicado e nao poderia ser desfeita.
        Remove-CopiaDestaVez
        exit 1
    }
}

$falhas = 0
$trocados = 0
foreach ($a in $adaptadores) {
    try {
        Set-DnsClientServerAddress -InterfaceIndex $a.ifIndex -ServerAddresses $ipv4 -ErrorAction Stop
        $trocados++
        Write-Output "$($a.Name): DNS trocado para 1.1.1.1 e 1.0.0.1 (Cloudflare)."
    } catch {
        Write-Output "$($a.Name): falhou - $($_.Exception.Message)"
        $falhas++
        continue
    }
    # Um adaptador com o IPv6 desligado recusa servidores IPv6; o IPv4 ja basta.
    try {
        Set-DnsClientServerAddress -InterfaceIndex $a.ifIndex -ServerAddresses $ipv6 -ErrorAction Stop
        Write-Output "$($a.Name): DNS IPv6 trocado para o da Cloudflare."
    } catch {
        Write-Output "$($a.Name): IPv6 sem mudanca ($($_.Exception.Message))."
    }
}
Clear-DnsClientCache -ErrorAction SilentlyContinue
if ($trocados -eq 0) {
    Remove-CopiaDestaVez
    Write-Output 'Nenhum adaptador teve o DNS trocado; nada foi mudado.'
    exit 1
}
if ($falhas -gt 0) {
    Write-Output "$falhas adaptador(es) sem a troca; os outros ficaram com o DNS da Cloudflare."
    exit 1
}
exit 0
