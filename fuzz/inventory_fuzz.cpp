// The inventory's JSON window and its lenient parse on arbitrary PowerShell output, then the
// checks over what was read: nothing may crash, the bounds hold, every text the reply carries
// stays valid for the JSON writer.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "diag/diag.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace raz::diag;
    const std::string_view out(reinterpret_cast<const char*>(data), size);
    Inputs in;
    in.inv = parseInventory(out);
    const DiagData& inv = in.inv;
    for (std::size_t n :
         {inv.RAM.size(), inv.Chassis.size(), inv.GPUs.size(), inv.Disks.size(), inv.Net.size()})
        if (n > kMaxListItems) std::abort();
    for (const auto& g : inv.GPUs)
        if (g.Name.size() > kMaxTextBytes || g.Date.size() > kMaxTextBytes) std::abort();

    in.screen =
        raz::winapi::Screen{"\\\\.\\DISPLAY1", inv.GPUs.empty() ? "" : inv.GPUs[0].Name, 60, 144};
    in.games = {{"CS2", inv.Disks.empty() ? "" : inv.Disks[0].L + ":\\cs2.exe"}};
    in.systemDrive = "C:";
    in.now = 1'780'000'000;
    in.bootTime = in.now - 1000;
    const auto checks = evaluate(in);
    if (checks.empty()) std::abort();
    // The reply must be writable as strict JSON (throws on invalid UTF-8).
    (void)checksJson(checks).dump();
    return 0;
}
