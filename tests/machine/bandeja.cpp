// The player's hand on the notification icon, for the tests: "sair" chooses the icon menu's
// "Sair" (the menu's command, sent to the program's hidden window); "icone" says whether the
// notification area holds the program's icon (exit code 3 when not); "janela" only says
// whether that window is there. Exit code 0 when the window was found, 1 when not.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    const HWND tray = FindWindowW(L"RAZEdevuradovBandeja", nullptr);
    if (!tray) return 1;
    if (argc > 1 && std::wcscmp(argv[1], L"sair") == 0)
        return PostMessageW(tray, WM_COMMAND, MAKEWPARAM(2, 0), 0) ? 0 : 2;
    if (argc > 1 && std::wcscmp(argv[1], L"icone") == 0) {
        DWORD_PTR shown = 0;
        if (!SendMessageTimeoutW(tray, WM_APP + 4, 0, 0, SMTO_ABORTIFHUNG, 5000, &shown)) return 2;
        return shown == 1 ? 0 : 3;
    }
    return 0;
}
