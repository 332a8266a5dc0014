// What the program runs on, in one bundle: the Windows services, the update's HTTP client,
// signature check and executable moves, the connection test's connects, the measurement's
// probe and the game frames' event trace. The entry point gives the real ones
// (main/win32/platform.hpp), a test its fakes and stand-ins (tests/fakes/fake_wiring.hpp); a part
// never makes one of its own.
#pragma once

#include <functional>

#include "core/clock.hpp"
#include "core/state.hpp"

namespace raz {

namespace winapi {
class System;
class Registry;
class SysParams;
class FileOps;
class FileQueries;
class Processes;
class Desktop;
class FileWrites;
}  // namespace winapi
namespace run {
class Runner;
class ScriptFolder;
}  // namespace run
namespace update {
class HttpClient;
class Verifier;
class ExeFiles;
}  // namespace update
namespace diag {
class Connector;
}
namespace measure {
class Probe;
}
namespace fps {
class FrameTrace;
}

struct Platform {
    winapi::System& sys;
    winapi::Registry& reg;
    Clock& clock;
    run::Runner& runner;
    winapi::SysParams& params;
    winapi::FileOps& files;
    winapi::FileQueries& fileQueries;
    winapi::Processes& procs;
    winapi::Desktop& desktop;
    winapi::FileWrites& writes;
    update::HttpClient& http;
    update::Verifier& verifier;
    update::ExeFiles& exeFiles;
    // Ends the process with the code (the update restart's last step).
    std::function<void(int)> endProcess;
    diag::Connector& connector;
    measure::Probe& probe;
    fps::FrameTrace& frames;
};

// What every part of the program is given: the platform, and the process state and script
// folder that the start sequence made. Owned by the App.
struct Services : Platform {
    ProcessState& state;
    run::ScriptFolder& scripts;
};

}  // namespace raz
