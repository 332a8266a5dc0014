// The shortcuts to Windows settings pages, Windows tools and the drivers' download pages.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "winapi/system.hpp"

namespace raz::actions {

class ActionTable;

// Tool shortcuts: id -> what the shell opens. A Windows program ("cleanmgr.exe") is opened
// from the system folder by its full path, never looked for in the current folder.
const std::map<std::string, std::string, std::less<>>& toolShortcuts();
Status runTool(winapi::System& sys, std::string_view id);
// Each shortcut as an action of the table, run as every other one (one at a time).
void addToolShortcuts(ActionTable& table, winapi::System& sys);

}  // namespace raz::actions
