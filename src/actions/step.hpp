// Steps: the unit of every one-click action. An action is an ordered list of steps; each
// step reports its own progress lines through the emitter and returns its error, and a
// failed step never stops the action that holds it.
#pragma once

#include <functional>
#include <string>
#include <vector>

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

struct Step {
    std::string title;  // shown as an "info" line before the step runs, when not empty
    StepFn fn;
};
using Steps = std::vector<Step>;

// The services the steps run on. Copied into the steps that need them: everything but the
// app data folder is a reference to a process-wide object.
struct Env {
    run::Runner& runner;
    run::ScriptFolder& scripts;
    winapi::Registry& reg;
    winapi::System& sys;
    winapi::SysParams& params;
    Clock& clock;
    std::string appDir;
};

}  // namespace raz::actions
