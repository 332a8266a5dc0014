#include "monitor/sensor_script.hpp"

#include "run/psprelude.hpp"

namespace raz::monitor {

std::string scriptSensores(std::uint32_t pai) {
    // One line per turn; every query fails silently and leaves its reading out of the line.
    static constexpr const char* kScript = R"PS($ErrorActionPreference='SilentlyContinue'
$pai=%u
while ($true) {
  if (-not (Get-Process -Id $pai)) { exit }
  $o = @{}
  foreach ($ns in @('root/LibreHardwareMonitor', 'root/OpenHardwareMonitor')) {
    if ($null -ne $o.cpuTemp) { break }
    $ss = @(Get-CimInstance -Namespace $ns -ClassName Sensor | Where-Object { $_.SensorType -eq 'Temperature' })
    $c = @($ss | Where-Object { $_.Parent -match 'cpu' -and $_.Name -match 'Tctl|Tdie|Package|Core \(|CPU' } | ForEach-Object { [double]$_.Value } | Where-Object { $_ -gt 20 -and $_ -lt 115 })
    if ($c.Count -gt 0) {
      $o.cpuTemp = [math]::Round(($c | Measure-Object -Maximum).Maximum, 0)
      if ($ns -match 'Libre') { $o.cpuSrc = 'LibreHardwareMonitor' } else { $o.cpuSrc = 'OpenHardwareMonitor' }
    }
    $g = @($ss | Where-Object { $_.Parent -match 'gpu' -and $_.Name -match 'Core|Hot Spot|GPU' } | ForEach-Object { [double]$_.Value } | Where-Object { $_ -gt 15 -and $_ -lt 120 })
    if ($g.Count -gt 0) { $o.gpuTempAlt = [int](($g | Measure-Object -Maximum).Maximum) }
  }
  if ($null -eq $o.cpuTemp) {
    $h = Get-ItemProperty -Path 'HKCU:\Software\HWiNFO64\VSB'
    if ($h) {
      for ($i = 0; $i -lt 200; $i++) {
        $l = $h.("Label$i")
        if ($null -eq $l) { break }
        if ($l -match 'CPU' -and $l -match 'Tctl|Tdie|Package|Temp') {
          $v = [double](([string]$h.("ValueRaw$i")) -replace ',', '.')
          if ($v -gt 20 -and $v -lt 115) { $o.cpuTemp = [math]::Round($v, 0); $o.cpuSrc = 'HWiNFO'; break }
        }
      }
    }
  }
  $p = Get-CimInstance -ClassName Win32_PerfFormattedData_Counters_ProcessorInformation -Filter "Name='_Total'"
  if ($p) { $o.cpuPerf = [int]$p.PercentProcessorPerformance; $o.cpuMhz = [int]$p.ProcessorFrequency }
  $e = @(Get-CimInstance -ClassName Win32_PerfFormattedData_GPUPerformanceCounters_GPUEngine | Where-Object { $_.Name -like '*engtype_3D' })
  if ($e.Count -gt 0) {
    $u = 0
    foreach ($x in $e) { $u += [int]$x.UtilizationPercentage }
    if ($u -gt 100) { $u = 100 }
    $o.gpuUse = $u
  }
  $d = Get-CimInstance -ClassName Win32_PerfFormattedData_PerfDisk_PhysicalDisk -Filter "Name='_Total'"
  if ($d) { $o.disk = [math]::Min(100, [math]::Max(0, 100 - [int]$d.PercentIdleTime)) }
  [Console]::Out.WriteLine(($o | ConvertTo-Json -Compress))
  [Console]::Out.Flush()
  Start-Sleep -Seconds 2
}
)PS";
    std::string script = run::psPrelude({"Microsoft.PowerShell.Management", "CimCmdlets",
                                         "Microsoft.PowerShell.Utility"}) +
                         kScript;
    const auto at = script.find("%u");
    script.replace(at, 2, std::to_string(pai));
    return script;
}

}  // namespace raz::monitor
