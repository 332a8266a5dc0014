// A program that stays alive until it is killed, copied under any name to play a game or a
// program that comes back. With the argument "busy" it burns one core. With "hold" followed by
// paths it keeps each file or folder open without sharing it, so that it cannot be deleted or
// listed meanwhile (a file in use, a folder that cannot be read). It ends by itself after two
// minutes so that a test that dies never leaves it behind.
#include <windows.h>

#include <cwchar>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    const bool busy = argc > 1 && std::wcscmp(argv[1], L"busy") == 0;
    std::vector<HANDLE> held;
    if (argc > 1 && std::wcscmp(argv[1], L"hold") == 0) {
        for (int i = 2; i < argc; ++i) {
            const HANDLE h = CreateFileW(argv[i], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            if (h == INVALID_HANDLE_VALUE) return 2;
            held.push_back(h);
        }
    }
    const ULONGLONG end = GetTickCount64() + 120'000;
    volatile unsigned long long spin = 0;
    while (GetTickCount64() < end) {
        if (!busy) {
            Sleep(1000);
            continue;
        }
        for (int i = 0; i < 1'000'000; ++i) spin = spin + 1;
    }
    for (const HANDLE h : held) CloseHandle(h);
    return 0;
}
