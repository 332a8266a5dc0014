// How every PowerShell text of this program begins. Windows PowerShell loads a module the
// moment one of its commands is named, and looks in the user's own module folder first (a
// module-qualified name too, and -NoProfile does not stop it): a "CimCmdlets" planted in
// Documents would run as administrator. So module auto-loading is off, and each module a text
// needs is imported by its full path under the system folder, which PowerShell takes from
// Windows ([Environment]::SystemDirectory is GetSystemDirectoryW), never from the environment.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace raz::run {

inline constexpr std::string_view kPsAutoloadOff = "$PSModuleAutoloadingPreference = 'None'";

// kPsAutoloadOff, then one Import-Module of the named modules of
// System32\WindowsPowerShell\v1.0\Modules (Microsoft.PowerShell.Management, CimCmdlets, ...),
// each line ending in a line feed.
std::string psPrelude(std::initializer_list<std::string_view> modules);

}  // namespace raz::run
