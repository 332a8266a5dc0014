// The Windows entry point: the real platform behind the start sequence.
#include "main/app.hpp"
#include "main/win32/platform.hpp"
#include "main/win32/tray.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    raz::app::win32::RealPlatform real;
    raz::app::win32::RealTray tray;
    raz::app::App app(real.platform, {.tray = &tray});
    const int code = app.run();
    // Ends every background thread with the process, before anything they use is destroyed.
    raz::winapi::win32::endProcess(code);
}
