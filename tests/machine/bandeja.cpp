// The player's hand on the notification icon, for the tests: "sair" chooses the icon menu's
// "Sair" (the menu's command, sent to the program's hidden window); "janela" only says
// whether that window is there. Exit code 0 when the window was found, 1 when not.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    const HWND tray = FindWindowW(L"RAZEdevuradovBandeja", nullptr);
    if (!tray) return 1;
    if (argc > 1 && std::wcscmp(argv[1], L"sair") == 0)
        return PostMessageW(tray, WM_COMMAND, MAKEWPARAM(2, 0), 0) ? 0 : 2;
    return 0;
}
