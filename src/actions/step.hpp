// Steps: the unit of every one-click action. An action is an ordered list of steps; each
// step reports its own progress lines through the emitter and returns its error, and a
// failed step never stops the action that holds it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "appdata/appdata.hpp"
#include "core/clock.hpp"
#include "core/result.hpp"
#include "run/command.hpp"
#include "run/scripts.hpp"
#include "winapi/registry.hpp"
#include "winapi/sysparams.hpp"
#include "winapi/system.hpp"

namespace raz::actions {

using run::Emitter;
using StepFn = std::function<Status(const Emitter&)>;

// What a part that watches runs is told of one: the id, the run's log, and (once the steps
// ended) whether any of them failed.
struct RunSeen {
    std::string_view id;
    const Emitter& emit;
    bool failed = false;
};

struct Step {
    std::string title;  // shown as an "info" line before the step runs, when not empty
    StepFn fn;
};
using Steps = std::vector<Step>;

// The services the steps run on. Copied into the steps that need them: everything is a
// reference to a process-wide object or (the app data folder) a small handle to one.
struct StepDeps {
    run::Runner& runner;
    run::ScriptFolder& scripts;
    winapi::Registry& reg;
    winapi::System& sys;
    winapi::SysParams& params;
    Clock& clock;
    appdata::AppData appData;
};

}  // namespace raz::actions
