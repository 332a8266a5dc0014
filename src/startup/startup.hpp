#pragma once
// The programs Windows opens at logon: the three Run keys and the two Startup folders, each
// switched on or off the way Task Manager's startup page does (the StartupApproved values).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "run/command.hpp"

namespace raz::winapi {
class Registry;
class FileQueries;
class System;
}  // namespace raz::winapi

namespace raz::startup {

struct StartupItem {
    std::string name;  // the Run value's name, or the file's name with its extension
    std::string cmd;   // the value's data as stored, or the file's full path
    std::string
        loc;  // "HKCU|Run", "HKLM|Run", "HKLM|Run32", "HKCU|StartupFolder", "HKLM|StartupFolder"
    bool enabled = false;
    bool safe = false;    // a common heavy app that can be switched off without harm
    bool device = false;  // drives a mouse, keyboard, headset or the sound
};

bool isSafeStartup(std::string_view name, std::string_view cmd);
bool isDeviceStartup(std::string_view name, std::string_view cmd);

// Every entry, sorted by lower-cased name. Never fails: an unreadable source gives nothing.
// The Startup folders' parents come from the "APPDATA" and "ProgramData" variables.
std::vector<StartupItem> listStartup(winapi::Registry& reg, winapi::FileQueries& files,
                                     winapi::System& sys);
// The same, or nullopt when nothing was found because nothing could be read: neither the
// user's nor the machine's Run key opens (every Windows has them).
std::optional<std::vector<StartupItem>> readStartup(winapi::Registry& reg,
                                                    winapi::FileQueries& files,
                                                    winapi::System& sys);
// Writes the entry's approval value; "local inválido" when loc is not one of the five codes
// the listing gives.
Status toggleStartup(winapi::Registry& reg, std::string_view name, std::string_view loc, bool on);
// One of the five location codes.
bool knownLocation(std::string_view loc);
inline constexpr const char* kNaoListado =
    "esse programa não está na inicialização; nada foi mudado";

// Whether an entry of hive word ("HKLM" or any other for the user's hive), group and name is
// switched on: only a REG_BINARY approval value with the lowest bit of its first byte set
// switches it off.
bool approvedOn(winapi::Registry& reg, std::string_view hive, std::string_view group,
                std::string_view name);

// Most entries a Startup folder may hold; a folder with more is not read.
inline constexpr std::size_t kMaxFolderEntries = 4096;

// The "startup_off" step: switches off every entry that is both on and safe, saying which, and
// always succeeds (an entry that cannot be switched is left as it was and not counted).
Status desligarStartupSeguros(winapi::Registry& reg, winapi::FileQueries& files,
                              winapi::System& sys, const run::Emitter& emit);

// The entries over the services they read and write: what the startup part gives the others
// (the monitor's causes, the diagnosis, the catalogue's "startup_off") and its own routes.
class Entries {
  public:
    Entries(winapi::Registry& reg, winapi::FileQueries& files, winapi::System& sys)
        : reg_(reg), files_(files), sys_(sys) {}

    std::vector<StartupItem> list() const { return listStartup(reg_, files_, sys_); }
    std::optional<std::vector<StartupItem>> read() const { return readStartup(reg_, files_, sys_); }
    // For a name and location recorded or just listed by the program itself.
    Status toggle(std::string_view name, std::string_view loc, bool on) const {
        return toggleStartup(reg_, name, loc, on);
    }
    // For a name and location that come from outside: only an entry the listing finds there
    // now is switched; anything else writes nothing.
    Status toggleListed(std::string_view name, std::string_view loc, bool on) const;
    Status desligarStartupSeguros(const run::Emitter& emit) const {
        return startup::desligarStartupSeguros(reg_, files_, sys_, emit);
    }

  private:
    winapi::Registry& reg_;
    winapi::FileQueries& files_;
    winapi::System& sys_;
};

}  // namespace raz::startup
