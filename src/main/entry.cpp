// The Windows entry point: the real platform behind the start sequence.
#include "main/app.hpp"
#include "winapi/win32/process.hpp"
#include "winapi/win32/registry.hpp"
#include "winapi/win32/sysparams.hpp"
#include "winapi/win32/system.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    static raz::winapi::win32::RealSystem sys;
    static raz::winapi::win32::RealRegistry reg;
    static raz::winapi::win32::RealRunner runner;
    static raz::winapi::win32::RealSysParams params;
    raz::app::Platform platform{sys, reg, raz::systemClock(), runner, params};
    raz::app::runApp(platform);
    // Background threads are not joined: they end with the process.
    ExitProcess(0);
}
