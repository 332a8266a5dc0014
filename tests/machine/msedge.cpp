// Edge stand-in of the test machine: records its command line, one line per start, in
// "record.txt" beside itself, and exits. scripts/run reads the same record to open the
// page in the host's browser.
#include <windows.h>

#include <string>

#include "core/utf.hpp"

int wmain() {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self, n);
    dir.resize(dir.find_last_of(L'\\') + 1);
    const std::wstring record = dir + L"record.txt";
    const wchar_t* line = GetCommandLineW();
    std::string text =
        raz::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(line), wcslen(line)));
    text += "\r\n";
    HANDLE f = CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
    return 0;
}
