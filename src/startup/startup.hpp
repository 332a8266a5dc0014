#pragma once
// The programs Windows opens at logon: the three Run keys and the two Startup folders, each
// switched on or off the way Task Manager's startup page does (the StartupApproved values).
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace raz {
struct Services;
}

namespace raz::startup {

struct StartupItem {
    std::string name;  // the Run value's name, or the file's name with its extension
    std::string cmd;   // the value's data as stored, or the file's full path
    std::string
        loc;  // "HKCU|Run", "HKLM|Run", "HKLM|Run32", "HKCU|StartupFolder", "HKLM|StartupFolder"
    bool enabled = false;
    bool safe = false;  // a common heavy app that can be switched off without harm
};

// Every entry, sorted by lower-cased name. Never fails: an unreadable source gives nothing.
std::vector<StartupItem> listStartup(const Services& s);

bool isSafeStartup(std::string_view name, std::string_view cmd);

// Writes the entry's approval value; "local inválido" when loc has no "|".
Status toggleStartup(const Services& s, std::string_view name, std::string_view loc, bool on);

}  // namespace raz::startup
