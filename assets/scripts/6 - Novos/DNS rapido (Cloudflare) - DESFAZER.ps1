$PSModuleAutoloadingPreference = 'None'
$pastaModulos = [Environment]::SystemDirectory + '\WindowsPowerShell\v1.0\Modules\'
Import-Module -Name ($pastaModulos + 'Microsoft.PowerShell.Management'), ($pastaModulos + 'Microsoft.PowerShell.Utility'), ($pastaModulos + 'NetAdapter'), ($pastaModulos + 'DnsClient') -ErrorAction Stop
# Devolve a cada adaptador o DNS guardado pelo APLICAR em dns_backup.json, na pasta de dados do
# programa (os servidores fixos de antes, ou o automatico do roteador) e apaga a copia.
# A pasta de dados do programa: a que contem a pasta destes scripts (s_...\6 - Novos).
$pasta = Split-Path -LiteralPath (Split-Path -LiteralPath $PSScriptRoot -Parent) -Parent
if (-not $PSScriptRoot -or -not (Test-Path -LiteralPath $pasta -PathType Container)) {
    Write-Output 'A pasta de dados do programa nao foi encontrada.'
    exit 1
}
$arquivo = Join-Path $pasta 'dns_backup.json'
if (-not (Test-Path -LiteralPath $arquivo)) {
    Write-Output 'Nenhuma copia do DNS anterior; nada para desfazer.'
    exit 0
}
try {
    $copia = Get-Content -LiteralPath $arquivo -Raw -ErrorAction Stop | ConvertFrom-Json -ErrorAction Stop
} catch {
    Write-Output "A copia do DNS anterior nao pode ser lida: $($_.Exception.Message)"
    exit 1
}

$falhas = 0
foreach ($c in @($copia.adaptadores)) {
    if (-not $c) { continue }
    $a = Get-NetAdapter -ErrorAction SilentlyContinue | Where-Object { $_.InterfaceGuid -eq $c.guid } | Select-Object -First 1
    if (-not $a) {
        Write-Output "$($c.nome): o adaptador nao existe mais; ignorado."
        continue
    }
    $fixos = @(@($c.ipv4) + @($c.ipv6) | Where-Object { $_ })
    try {
        # Primeiro o automatico nas duas familias; depois, se havia, os servidores fixos de antes.
        Set-DnsClientServerAddress -InterfaceIndex $a.ifIndex -ResetServerAddresses -ErrorAction Stop
        if ($fixos.Count -gt 0) {
            Set-DnsClientServerAddress -InterfaceIndex $a.ifIndex -ServerAddresses $fixos -ErrorAction Stop
            Write-Output "$($a.Name): DNS de volta para $($fixos -join ', ')."
        } else {
            Write-Output "$($a.Name): DNS de volta para o automatico (roteador)."
        }
    } catch {
        Write-Output "$($a.Name): falhou - $($_.Exception.Message)"
        $falhas++
    }
}
Clear-DnsClientCache -ErrorAction SilentlyContinue
if ($falhas -gt 0) {
    Write-Output 'A copia do DNS anterior foi mantida para tentar de novo.'
    exit 1
}
try {
    Remove-Item -LiteralPath $arquivo -Force -ErrorAction Stop
} catch {
    Write-Output "Nao foi possivel apagar a copia do DNS anterior: $($_.Exception.Message)"
    exit 1
}
exit 0
