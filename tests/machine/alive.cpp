// A program that stays alive until it is killed, copied under any name to play a game or a
// program that comes back. With the argument "busy" it burns one core. It ends by itself
// after two minutes so that a test that dies never leaves it behind.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    const bool busy = argc > 1 && std::wcscmp(argv[1], L"busy") == 0;
    const ULONGLONG end = GetTickCount64() + 120'000;
    volatile unsigned long long spin = 0;
    while (GetTickCount64() < end) {
        if (!busy) {
            Sleep(1000);
            continue;
        }
        for (int i = 0; i < 1'000'000; ++i) spin = spin + 1;
    }
    return 0;
}
