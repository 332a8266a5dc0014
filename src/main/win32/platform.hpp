// The real platform: every Windows service the program runs on, made once by the entry point
// (and by the benchmarks that run parts of the program on a real Windows).
#pragma once

#include "core/services.hpp"
#include "diag/win32/connect.hpp"
#include "fps/win32/trace.hpp"
#include "measure/win32/probe.hpp"
#include "run/win32/process.hpp"
#include "update/win32/update.hpp"
#include "winapi/win32/desktop.hpp"
#include "winapi/win32/files.hpp"
#include "winapi/win32/processes.hpp"
#include "winapi/win32/registry.hpp"
#include "winapi/win32/sysparams.hpp"
#include "winapi/win32/system.hpp"
#include "winapi/win32/writes.hpp"

namespace raz::app::win32 {

struct RealPlatform {
    RealPlatform() = default;
    RealPlatform(const RealPlatform&) = delete;
    RealPlatform& operator=(const RealPlatform&) = delete;

    winapi::win32::RealSystem sys;
    winapi::win32::RealRegistry reg;
    run::win32::RealRunner runner;
    winapi::win32::RealSysParams params;
    winapi::win32::RealFiles files;
    winapi::win32::RealProcesses procs;
    winapi::win32::RealDesktop desktop;
    winapi::win32::RealWrites writes;
    update::win32::RealHttp http;
    update::win32::RealVerifier verifier;
    update::win32::RealExeFiles exeFiles;
    diag::win32::RealConnector connector;
    measure::win32::RealProbe probe;
    fps::win32::RealFrameTrace frames;
    const Platform platform{
        sys,       reg,     systemClock(), runner, params,   files,    files,
        procs,     desktop, writes,        http,   verifier, exeFiles, winapi::win32::endProcess,
        connector, probe,   frames};
};

}  // namespace raz::app::win32
