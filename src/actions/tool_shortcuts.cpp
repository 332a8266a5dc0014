#include "actions/tool_shortcuts.hpp"

#include "actions/action_table.hpp"
#include "actions/links.hpp"
#include "actions/steps.hpp"
#include "core/paths.hpp"
#include "winapi/cmdline.hpp"

namespace raz::actions {

const std::map<std::string, std::string, std::less<>>& toolShortcuts() {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"tool_startup", "ms-settings:startupapps"},
        {"tool_gamemode", "ms-settings:gaming-gamemode"},
        {"tool_gamebar", "ms-settings:gaming-gamebar"},
        {"tool_vmem", "SystemPropertiesPerformance.exe"},
        {"tool_cleanmgr", "cleanmgr.exe"},
        {"tool_defrag", "dfrgui.exe"},
        {"tool_msconfig", "msconfig.exe"},
        {"tool_display", "ms-settings:display-advanced"},
        {"tool_nvidia", links::kNvidiaDrivers},
        {"tool_amd", links::kAmdDrivers},
        {"tool_intel", links::kIntelDrivers},
        {"tool_discord", links::kDiscord},
    };
    return table;
}

void addToolShortcuts(ActionTable& table, winapi::System& sys) {
    for (const auto& [id, target] : toolShortcuts())
        table.add(id, {call([&sys, id = id](const Emitter&) { return runTool(sys, id); })});
}

Status runTool(winapi::System& sys, std::string_view id) {
    const auto& table = toolShortcuts();
    auto it = table.find(id);
    if (it == table.end()) return fail("atalho desconhecido");
    std::string target = it->second;
    // A bare program name would be looked for in the current folder first: the Windows tools
    // are started by their full path in the system folder, and with the environment we build
    // (the shell would hand them ours, whose PATH a program of the user's may have set).
    if (target.ends_with(".exe")) {
        const std::string dir = sys.systemDir();
        if (dir.empty()) return fail("pasta do sistema não encontrada");
        target = joinPath(dir, target);
        return sys.startDetached(target, winapi::joinCommandLine(target, {}));
    }
    // A web page opens in the player's browser as the player, never elevated.
    if (target.starts_with("https://")) return winapi::openWebAddress(sys, target);
    return sys.shellExec("open", target, "", "");
}

}  // namespace raz::actions
