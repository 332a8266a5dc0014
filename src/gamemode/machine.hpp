// What the cleanup and Game Mode steps run on: the Windows services, the app data folder, and
// the three things they ask of other parts of the program (the names of the programs open now
// and the process sampler's record of a program closed by us, from the monitor; the Steam
// libraries that discovery finds).
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "appdata/appdata.hpp"
#include "core/clock.hpp"
#include "run/command.hpp"
#include "winapi/desktop.hpp"
#include "winapi/files.hpp"
#include "winapi/system.hpp"

namespace raz::gamemode {

using run::Emitter;

struct GameModeDeps {
    run::Runner& runner;
    winapi::System& sys;
    Clock& clock;
    winapi::FileOps& files;
    winapi::Desktop& desktop;
    std::string appDir;
    appdata::AppData appData() const { return {files, appDir}; }
    std::function<std::set<std::string>()> openPrograms;
    std::function<void(std::string_view name)> marcarFechado;
    std::function<std::vector<std::string>()> steamLibraries;
};

}  // namespace raz::gamemode
