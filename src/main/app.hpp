// The start sequence and the life of the process.
#pragma once

#include <memory>

#include "core/clock.hpp"
#include "core/state.hpp"
#include "main/window.hpp"
#include "run/command.hpp"
#include "run/scripts.hpp"
#include "server/frame.hpp"
#include "winapi/registry.hpp"
#include "winapi/sysparams.hpp"
#include "winapi/system.hpp"

namespace raz::app {

inline constexpr const char* kAppName = "RAZ Edevuradov";

// The Windows services the program runs on (real ones in the executable, fakes in tests).
struct Platform {
    winapi::System& sys;
    winapi::Registry& reg;
    Clock& clock;
    run::Runner& runner;
    winapi::SysParams& params;
    ExistsFn exists = pathExists;
};

// The subsystems' long-lived objects (subsystems.cpp).
struct Subsystems;

// What the subsystems are given when their routes are registered.
struct Context {
    Platform& platform;
    ProcessState& state;
    run::ScriptFolder& scripts;
    // Made by the first subsystemRoutes (or statusOf) call, before the server starts.
    std::shared_ptr<Subsystems> parts = nullptr;
};

// The subsystems' routes and start hooks, in registration order.
std::vector<server::Registration> subsystemRoutes(Context& ctx);
// The tweak status dictionary for "/api/info".
server::json statusOf(Context& ctx);
// Removal of an executable left by an update.
void cleanOldExe(Context& ctx);

// main(): returns the process exit code (always 0).
int runApp(Platform& platform);

}  // namespace raz::app
