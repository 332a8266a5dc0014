#include "diag/inventory.hpp"

#include <regex>

#include "core/lenient_json.hpp"
#include "run/psprelude.hpp"

namespace raz::diag {

namespace {

using json = nlohmann::json;

// A list field: each element read by fn (a non-object element gives an item of zeros), at most
// kMaxListItems of them.
template <class T, class Fn>
void readList(const json& o, std::string_view key, std::vector<T>& out, Fn fn) {
    for (const auto& e : lenient::arrayAt(o, key)) {
        if (out.size() == kMaxListItems) break;
        out.push_back(fn(e));
    }
}

const std::regex& dedicatedPattern() {
    static const std::regex re(
        R"(nvidia|geforce|quadro|radeon.*(rx|r9|r7|pro w|vega 56|vega 64)|arc.*\b[ab]\d{3})",
        std::regex::ECMAScript | std::regex::icase | std::regex::optimize);
    return re;
}

}  // namespace

std::string_view inventoryScript() {
    // Windows PowerShell 5.1. Every list goes through @(...), so that one element or none is
    // still printed as a JSON array; what cannot be read is left at its empty value.
    static const std::string kScript =
        run::psPrelude({"CimCmdlets", "Microsoft.PowerShell.Utility", "Storage", "NetAdapter"}) +
        R"ps($ErrorActionPreference = 'SilentlyContinue'
$o = [ordered]@{}
$o.ram = @(Get-CimInstance -ClassName Win32_PhysicalMemory | ForEach-Object {
    [ordered]@{ cap = [int64]$_.Capacity; cfg = [int]$_.ConfiguredClockSpeed; spd = [int]$_.Speed; type = [int]$_.SMBIOSMemoryType; loc = ('' + $_.DeviceLocator + ' ' + $_.BankLabel).Trim() }
})
$bat = @(Get-CimInstance -ClassName Win32_Battery) | Select-Object -First 1
$o.battery = $null -ne $bat
$o.batst = 0
if ($bat) { $o.batst = [int]$bat.BatteryStatus }
$o.chassis = @(Get-CimInstance -ClassName Win32_SystemEnclosure | ForEach-Object { $_.ChassisTypes } | ForEach-Object { [int]$_ })
$inv = [Globalization.CultureInfo]::InvariantCulture
$o.gpus = @(Get-CimInstance -ClassName Win32_VideoController | ForEach-Object {
    $date = ''
    if ($_.DriverDate) { $date = $_.DriverDate.ToString('yyyy-MM-dd', $inv) }
    [ordered]@{ name = [string]$_.Name; date = $date; ver = [string]$_.DriverVersion }
})
$pds = @(Get-PhysicalDisk -ErrorAction SilentlyContinue)
$o.disks = @(Get-CimInstance -ClassName Win32_LogicalDisk -Filter 'DriveType=3' | ForEach-Object {
    $id = [string]$_.DeviceID
    $l = ''
    if ($id.Length -gt 0) { $l = $id.Substring(0, 1) }
    $t = ''
    try {
        $p = Get-Partition -DriveLetter $l -ErrorAction Stop | Select-Object -First 1
        $pd = $pds | Where-Object { [string]$_.DeviceId -eq [string]$p.DiskNumber } | Select-Object -First 1
        if ($pd) {
            if ([string]$pd.BusType -eq 'NVMe') { $t = 'NVMe' } else { $t = [string]$pd.MediaType }
        }
    } catch { $t = '' }
    [ordered]@{ l = $l; free = [int64]$_.FreeSpace; size = [int64]$_.Size; type = $t }
})
$o.net = @(Get-NetAdapter -Physical -ErrorAction SilentlyContinue | Where-Object { $_.Status -eq 'Up' } | ForEach-Object {
    [ordered]@{ name = [string]$_.Name; wifi = (([string]$_.PhysicalMediaType -match '802\.11') -or ($_.NdisPhysicalMedium -eq 9)) }
})
$dg = Get-CimInstance -ClassName Win32_DeviceGuard -Namespace 'root\Microsoft\Windows\DeviceGuard' -ErrorAction SilentlyContinue | Select-Object -First 1
$o.vbs = 0
if ($dg) { $o.vbs = [int]$dg.VirtualizationBasedSecurityStatus }
ConvertTo-Json -InputObject $o -Depth 4 -Compress
)ps";
    return kScript;
}

DiagData parseInventory(std::string_view output) {
    DiagData inv;
    const auto first = output.find('{');
    const auto last = output.rfind('}');
    if (first == std::string_view::npos || last == std::string_view::npos || first >= last)
        return inv;
    const auto window = output.substr(first, last - first + 1);
    const auto parsed = lenient::parse(window, kMaxInventoryBytes);
    if (!parsed || !parsed->is_object()) return inv;
    const json& root = *parsed;
    using lenient::boolAt, lenient::integerAt, lenient::textAt;

    readList(root, "ram", inv.RAM, [](const json& e) {
        return RamModule{integerAt(e, "cap").value_or(0), integerAt(e, "cfg").value_or(0),
                         integerAt(e, "spd").value_or(0), integerAt(e, "type").value_or(0),
                         textAt(e, "loc", kMaxTextBytes)};
    });
    inv.Battery = boolAt(root, "battery").value_or(false);
    inv.BatSt = integerAt(root, "batst").value_or(0);
    readList(root, "chassis", inv.Chassis,
             [](const json& e) { return lenient::integer(e).value_or(0); });
    readList(root, "gpus", inv.GPUs, [](const json& e) {
        return VideoController{textAt(e, "name", kMaxTextBytes), textAt(e, "date", kMaxTextBytes),
                               textAt(e, "ver", kMaxTextBytes)};
    });
    readList(root, "disks", inv.Disks, [](const json& e) {
        return LogicalDisk{textAt(e, "l", kMaxTextBytes), integerAt(e, "free").value_or(0),
                           integerAt(e, "size").value_or(0), textAt(e, "type", kMaxTextBytes)};
    });
    readList(root, "net", inv.Net, [](const json& e) {
        return NetAdapter{textAt(e, "name", kMaxTextBytes), boolAt(e, "wifi").value_or(false)};
    });
    inv.VBS = integerAt(root, "vbs").value_or(0);
    return inv;
}

bool isNotebook(const DiagData& inv) {
    for (auto c : inv.Chassis) {
        switch (c) {
            case 8:
            case 9:
            case 10:
            case 11:
            case 14:
            case 30:
            case 31:
            case 32:
                return true;
            default:
                break;
        }
    }
    return inv.Battery;
}

bool isDedicatedGpu(std::string_view name) {
    // The pattern meets only bounded text (std::regex recurses per character).
    const std::string bounded(name.substr(0, kMaxTextBytes));
    return std::regex_search(bounded, dedicatedPattern());
}

}  // namespace raz::diag
