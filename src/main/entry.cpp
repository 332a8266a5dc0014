// The Windows entry point: the real platform behind the start sequence.
#include "main/app.hpp"
#include "winapi/win32/desktop.hpp"
#include "winapi/win32/files.hpp"
#include "winapi/win32/process.hpp"
#include "winapi/win32/processes.hpp"
#include "winapi/win32/registry.hpp"
#include "winapi/win32/sysparams.hpp"
#include "winapi/win32/system.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    raz::winapi::win32::RealSystem sys;
    raz::winapi::win32::RealRegistry reg;
    raz::winapi::win32::RealRunner runner;
    raz::winapi::win32::RealSysParams params;
    raz::winapi::win32::RealFiles files;
    raz::winapi::win32::RealProcesses procs;
    raz::winapi::win32::RealDesktop desktop;
    raz::app::Platform platform{sys, reg, raz::systemClock(), runner, params, files, files, procs};
    platform.displays = &desktop;
    raz::app::App app(platform);
    const int code = app.run();
    // Ends every background thread with the process, before anything they use is destroyed.
    ExitProcess(static_cast<UINT>(code));
}
