// What the cleanup and Game Mode steps run on: the Windows services, the app data folder, and
// the two things they ask of other parts of the program (the process sampler's record of a
// program closed by us, the Steam libraries that discovery finds).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "appdata/appdata.hpp"
#include "core/clock.hpp"
#include "run/command.hpp"
#include "winapi/desktop.hpp"
#include "winapi/files.hpp"
#include "winapi/processes.hpp"
#include "winapi/system.hpp"

namespace raz::gamemode {

using run::Emitter;

struct Maquina {
    run::Runner& runner;
    winapi::System& sys;
    Clock& clock;
    winapi::FileOps& files;
    winapi::Desktop& desktop;
    winapi::Processes& procs;
    std::string appDir;
    appdata::AppData appData() const { return {files, appDir}; }
    std::function<void(std::string_view name)> marcarFechado;
    std::function<std::vector<std::string>()> steamLibraries;
};

}  // namespace raz::gamemode
