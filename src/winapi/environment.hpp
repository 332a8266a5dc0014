// What every process this program starts is given: an environment and a program path that come
// from Windows itself, never from the environment this program was started with (the user's
// own variables in HKCU\Environment win over the system's in what the user starts, and a
// program without elevation can set them).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace raz::winapi {

// NAME, value.
using EnvVars = std::vector<std::pair<std::string, std::string>>;

// The folders a child's environment is built from, all as Windows gives them.
struct ChildFolders {
    std::string system;   // GetSystemDirectoryW
    std::string windows;  // GetWindowsDirectoryW
};

// The user's own folders and name, taken from this program's environment: they are the
// user's, and the tools look for them (temp files, the profile), but nothing is started from
// them.
inline constexpr std::string_view kUserVariables[] = {"USERPROFILE", "LOCALAPPDATA", "APPDATA",
                                                      "TEMP",        "TMP",          "USERNAME"};

// The environment of every child: the system's own variables (CreateEnvironmentBlock without
// a user), then the user's variables above (user gives this program's value, empty when
// unset), then ComSpec, PATH and PSModulePath made of the system folders and
// NoDefaultCurrentDirectoryInExePath=1 (cmd never runs a tool from the folder a script
// changed to). Names compare without case; the result is sorted as CreateProcess expects.
// A name or value that cannot be one (empty, "=" or a NUL inside, longer than Windows allows)
// is dropped.
EnvVars childEnvironment(const EnvVars& system,
                         const std::function<std::string(std::string_view)>& user,
                         const ChildFolders& folders);

// Where the program of a command is: a bare tool name is that tool in the system folder
// (powershell.exe in its own folder under it), never looked up on a search path; a full path
// ("C:\..." or "\\server\...") is used as given. nullopt for anything else (a relative
// path, a drive-relative one, an empty name), and when the system folder is unknown.
std::optional<std::string> toolPath(std::string_view program, std::string_view systemDir);

// A drive as Windows names it: one letter and a colon ("C:"), upper case; nullopt otherwise.
std::optional<std::string> driveOf(std::string_view text);

}  // namespace raz::winapi
