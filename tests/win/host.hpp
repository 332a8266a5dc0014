// What the tests of the real Win32 layer ask of the host under Wine: a Windows path's Unix
// name, the test machine's stand-in programs, running a host program, and making a link that
// Wine shows as a junction. On Windows
// itself only CreateSymbolicLinkW is tried.
#pragma once

#include <string>
#include <vector>

#include "winapi/win32/files.hpp"

namespace raz::winapi::win32 {

// Wine's path mapping, present only under Wine.
using UnixNameFn = char*(CDECL*)(LPCWSTR);
inline UnixNameFn wineUnixName() {
    HMODULE k = GetModuleHandleW(L"kernel32.dll");
    return k ? reinterpret_cast<UnixNameFn>(
                   reinterpret_cast<void*>(GetProcAddress(k, "wine_get_unix_file_name")))
             : nullptr;
}

inline std::string unixPath(const std::string& path) {
    auto w = u16(path);
    UnixNameFn f = wineUnixName();
    if (!w || !f) return {};
    char* name = f(w->c_str());
    if (!name) return {};
    std::string out(name);
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

// Runs a host program (Wine starts Unix executables too) and waits, at most five seconds,
// until `done` holds: under Wine the process handle can end before the host program does.
template <class Done>
inline bool runHost(const std::wstring& exe, const std::vector<std::string>& args, Done done) {
    std::wstring line = L"\"" + exe + L"\"";
    for (const auto& a : args) line += L" \"" + u16(a).value_or(L"") + L"\"";
    wchar_t sysDir[MAX_PATH];
    GetSystemDirectoryW(sysDir, MAX_PATH);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, sysDir, &si, &pi))
        return false;
    Handle process(pi.hProcess), thread(pi.hThread);
    if (WaitForSingleObject(process.get(), 5000) != WAIT_OBJECT_0)
        TerminateProcess(process.get(), 1);
    for (int i = 0; i < 500; ++i, Sleep(10))
        if (done()) return true;
    return false;
}

// A stand-in program of this build's test machine (tests/machine), as Windows reaches it:
// through Wine's drive Z:.
inline std::string standInPath(const std::string& exe) {
    std::string path = std::string("Z:") + RAZ_MACHINE_DIR + "/" + exe;
    for (auto& c : path)
        if (c == '/') c = '\\';
    return path;
}

inline bool isReparsePoint(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

inline bool makeLink(const std::string& link, const std::string& target) {
    auto l = longPath(link), t = longPath(target);
    if (!l || !t) return false;
    CreateSymbolicLinkW(
        l->c_str(), t->c_str(),
        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    if (isReparsePoint(*l)) return true;
    if (!wineUnixName()) return false;
    return runHost(L"Z:\\bin\\ln", {"-s", unixPath(target), unixPath(link)},
                   [&] { return isReparsePoint(*l); });
}

// Removes a scratch folder of a test, links in it as themselves: under Wine, removing a host
// link removes its target, so the host removes the folder there. True when it is gone.
inline bool removeScratch(const std::string& folder) {
    if (wineUnixName()) {
        const auto path = longPath(folder);
        return runHost(L"Z:\\bin\\rm", {"-rf", unixPath(folder)}, [&] {
            return GetFileAttributesW(path->c_str()) == INVALID_FILE_ATTRIBUTES;
        });
    }
    RealFiles files;
    return bool(removeTree(files, folder));
}

}  // namespace raz::winapi::win32
