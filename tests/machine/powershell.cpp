// powershell.exe stand-in of the test machine (Wine's own is a stub). It takes the script
// the way PowerShell does ("-EncodedCommand" Base64 of UTF-16LE, "-Command" text, "-File"
// path), appends one JSON line per start to C:\raz-machine\powershell.log
// ({"args": [...], "script": "..."}), and acts on marker texts in the script:
//
//   RAZTEST-BOM        the output begins with a UTF-8 byte-order mark
//   RAZTEST-ECHO       the script text itself is printed (UTF-8), so a test sees that it
//                      arrived intact
//   RAZTEST-TYPE=<path> the bytes of that file are printed as they are (no spaces in the path)
//   RAZTEST-STDERR     the output goes to standard error instead
//   RAZTEST-SLEEP=<ms> waits that long before printing
//   RAZTEST-EXIT=<n>   ends with that exit code
//
// The diagnosis's inventory script (it asks for Win32_PhysicalMemory and prints JSON) gets the
// bytes of C:\raz-machine\inventory.txt, the fixture inventory a test chose; nothing when
// there is none.
//
// Two of the program's own scripts are answered from fixtures that a test writes:
//
//   the sensor loop ("$pai=<pid>")   every 2 s prints the lines of C:\raz-machine\sensores.txt
//                                    and counts its turns in sensores-turnos.txt; ends, as the
//                                    real loop does, once the process <pid> is gone
//   the tasks and services script    prints C:\raz-machine\tarefas.json
//   ("Get-ScheduledTask")
//
// Two shipped scripts do what the real ones do on a PC where they succeed, because the status
// reads their effect back (a stand-in that did nothing would be reported as not applied):
//
//   "Pausar Windows Update 7 dias - APLICAR.ps1"   writes the six pause values under
//                                                  HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings
//                                                  (start now, end in 7 days, UTC); DESFAZER
//                                                  deletes them
//   "DNS rapido (Cloudflare) - APLICAR.ps1"        writes dns_backup.json in the data folder
//                                                  unless it exists; DESFAZER deletes it
//
// While the file C:\raz-machine\powershell-nada exists they do nothing either (a PC where the
// script "ran" and changed nothing). Any other script
// without markers prints nothing and ends with 0. Installed at Windows' own place
// (System32\WindowsPowerShell\v1.0), which is on Wine's search path before anything else
// named powershell.exe; a native program there runs instead of Wine's built-in stub without
// any load-order setting.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/paths.hpp"
#include "core/text.hpp"
#include "core/utf.hpp"
#include "run/psencode.hpp"

namespace {

std::string utf8(const wchar_t* w) {
    return raz::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(w), wcslen(w)));
}

// A .ps1 file as PowerShell reads it: UTF-16LE with its mark, else UTF-8 (mark dropped).
std::string readScript(const std::string& path) {
    std::ifstream in(raz::fsPath(path), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.starts_with("\xFF\xFE")) return raz::fromUtf16le(std::string_view(bytes).substr(2));
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    return bytes;
}

void record(const std::vector<std::string>& args, const std::string& script) {
    CreateDirectoryW(L"C:\\raz-machine", nullptr);
    HANDLE lock = CreateMutexW(nullptr, FALSE, L"Local\\raz-machine-powershell");
    if (lock) WaitForSingleObject(lock, 10000);
    const std::string line = nlohmann::json{{"args", args}, {"script", script}}.dump(
                                 -1, ' ', false, nlohmann::json::error_handler_t::replace) +
                             "\n";
    HANDLE f = CreateFileW(L"C:\\raz-machine\\powershell.log", FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        CloseHandle(f);
    }
    if (lock) {
        ReleaseMutex(lock);
        CloseHandle(lock);
    }
}

// The number after a marker such as "RAZTEST-EXIT=", or fallback.
long markerValue(const std::string& script, const std::string& marker, long fallback) {
    const auto pos = script.find(marker);
    if (pos == std::string::npos) return fallback;
    return std::strtol(script.c_str() + pos + marker.size(), nullptr, 10);
}

void writeAll(HANDLE out, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(out, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                       nullptr) ||
            n == 0)
            return;
        done += n;
    }
}

// The diagnosis's inventory: the fixture the test wrote, as it is.
bool inventoryReply(const std::string& script, std::string& out) {
    if (script.find("Win32_PhysicalMemory") == std::string::npos ||
        script.find("ConvertTo-Json") == std::string::npos)
        return false;
    std::ifstream in(raz::fsPath("C:\\raz-machine\\inventory.txt"), std::ios::binary);
    if (in) out.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string fileText(const wchar_t* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The sensor loop: its fixture lines every 2 seconds while this program's parent lives. The
// parent is held open from the start, so a later process that Wine gives the same id never
// keeps a leftover loop going.
int sensorLoop(const std::string& script) {
    const DWORD pai = static_cast<DWORD>(markerValue(script, "$pai=", 0));
    HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, pai);
    if (!parent) return 0;
    for (long turn = 1; WaitForSingleObject(parent, 0) == WAIT_TIMEOUT; ++turn) {
        std::string lines = fileText(L"C:\\raz-machine\\sensores.txt");
        if (!lines.empty() && lines.back() != '\n') lines += "\r\n";
        writeAll(GetStdHandle(STD_OUTPUT_HANDLE), lines);
        {
            std::ofstream count(L"C:\\raz-machine\\sensores-turnos.txt", std::ios::trunc);
            count << turn;
        }
        Sleep(2000);
    }
    CloseHandle(parent);
    return 0;
}

// The time in Windows' pause format (2025-06-01T10:00:00Z), days from now.
std::wstring utcIn(int days) {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER t{};
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    t.QuadPart += static_cast<unsigned long long>(days) * 24ull * 3600ull * 10'000'000ull;
    ft.dwLowDateTime = t.LowPart;
    ft.dwHighDateTime = t.HighPart;
    SYSTEMTIME st;
    FileTimeToSystemTime(&ft, &st);
    wchar_t buf[32];
    swprintf(buf, 32, L"%04u-%02u-%02uT%02u:%02u:%02uZ", st.wYear, st.wMonth, st.wDay, st.wHour,
             st.wMinute, st.wSecond);
    return buf;
}

constexpr const wchar_t* kPauseKey = L"SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings";
constexpr const wchar_t* kPauseStart[] = {L"PauseUpdatesStartTime", L"PauseFeatureUpdatesStartTime",
                                          L"PauseQualityUpdatesStartTime"};
constexpr const wchar_t* kPauseEnd[] = {L"PauseUpdatesExpiryTime", L"PauseFeatureUpdatesEndTime",
                                        L"PauseQualityUpdatesEndTime"};

void setText(HKEY key, const wchar_t* name, const std::wstring& value) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

int pauseUpdates(bool on) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPauseKey, 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    const std::wstring start = utcIn(0), end = utcIn(7);
    for (const wchar_t* n : kPauseStart)
        on ? setText(key, n, start) : (void)RegDeleteValueW(key, n);
    for (const wchar_t* n : kPauseEnd) on ? setText(key, n, end) : (void)RegDeleteValueW(key, n);
    RegCloseKey(key);
    writeAll(GetStdHandle(STD_OUTPUT_HANDLE),
             on ? "Windows Update pausado.\r\n" : "Windows Update retomado.\r\n");
    return 0;
}

// The scripts keep their backup in the program's data folder, the one holding the script
// folder: <data>\s_...\6 - Novos\<script>.
int fastDns(const std::string& script, bool on) {
    std::string folder = script;
    for (int up = 0; up < 3; ++up) {
        const auto cut = folder.find_last_of("\\/");
        if (cut == std::string::npos) return 1;
        folder.resize(cut);
    }
    const std::u16string wide = raz::toUtf16(folder + "\\dns_backup.json");
    const std::wstring file(wide.begin(), wide.end());
    if (!on) {
        DeleteFileW(file.c_str());
        return 0;
    }
    HANDLE f = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        const std::string body =
            "{\"adaptadores\":[{\"nome\":\"Ethernet\",\"ipv4\":[],\"ipv6\":[]}]}";
        DWORD written = 0;
        WriteFile(f, body.data(), static_cast<DWORD>(body.size()), &written, nullptr);
        CloseHandle(f);
    }
    return 0;
}

// The shipped script a "-File" start names, played as described above; -1 for any other.
int shippedScript(const std::string& path) {
    if (GetFileAttributesW(L"C:\\raz-machine\\powershell-nada") != INVALID_FILE_ATTRIBUTES)
        return -1;
    const std::string name = raz::lowerText(path.substr(path.find_last_of("\\/") + 1));
    if (name == "pausar windows update 7 dias - aplicar.ps1") return pauseUpdates(true);
    if (name == "pausar windows update 7 dias - desfazer.ps1") return pauseUpdates(false);
    if (name == "dns rapido (cloudflare) - aplicar.ps1") return fastDns(path, true);
    if (name == "dns rapido (cloudflare) - desfazer.ps1") return fastDns(path, false);
    return -1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(utf8(argv[i]));
    std::string script, file;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string& flag = args[i];
        if (raz::equalsNoCase(flag, "-encodedcommand")) {
            script = raz::run::decodeScript(args[i + 1]).value_or("");
        } else if (raz::equalsNoCase(flag, "-command")) {
            script = args[i + 1];
        } else if (raz::equalsNoCase(flag, "-file")) {
            file = args[i + 1];
            script = readScript(file);
        }
    }
    record(args, script);
    if (std::string inventory; inventoryReply(script, inventory)) {
        writeAll(GetStdHandle(STD_OUTPUT_HANDLE), inventory);
        return 0;
    }

    if (script.find("$pai=") != std::string::npos) return sensorLoop(script);
    if (script.find("Get-ScheduledTask") != std::string::npos) {
        writeAll(GetStdHandle(STD_OUTPUT_HANDLE), fileText(L"C:\\raz-machine\\tarefas.json"));
        return 0;
    }

    if (!file.empty())
        if (const int code = shippedScript(file); code >= 0) return code;

    const long sleepMs = markerValue(script, "RAZTEST-SLEEP=", 0);
    if (sleepMs > 0) Sleep(static_cast<DWORD>(sleepMs));
    std::string out;
    if (script.find("RAZTEST-BOM") != std::string::npos) out += "\xEF\xBB\xBF";
    if (script.find("RAZTEST-ECHO") != std::string::npos) out += script + "\r\n";
    if (const auto at = script.find("RAZTEST-TYPE="); at != std::string::npos) {
        const auto from = at + std::string_view("RAZTEST-TYPE=").size();
        const auto end = script.find_first_of(" \t\r\n", from);
        std::ifstream in(raz::fsPath(script.substr(from, end - from)), std::ios::binary);
        out.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const bool toStderr = script.find("RAZTEST-STDERR") != std::string::npos;
    writeAll(GetStdHandle(toStderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), out);
    return static_cast<int>(markerValue(script, "RAZTEST-EXIT=", 0));
}
