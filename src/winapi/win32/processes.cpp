// The real process table: Tool Help snapshots and limited-information process queries.
#include "winapi/win32/processes.hpp"

#include "winapi/win32/win32.hpp"

#include <psapi.h>
#include <tlhelp32.h>

namespace raz::winapi::win32 {
namespace {

std::int64_t count(const FILETIME& t) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                     t.dwLowDateTime);
}

// szExeFile up to its terminator (never past the array).
std::string exeName(const PROCESSENTRY32W& e) {
    std::size_t n = 0;
    while (n < std::size(e.szExeFile) && e.szExeFile[n] != L'\0') ++n;
    return u8(std::wstring_view(e.szExeFile, n));
}

}  // namespace

std::vector<ProcessEntry> RealProcesses::snapshot() {
    std::vector<ProcessEntry> out;
    const Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) return out;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof(e);
    for (BOOL more = Process32FirstW(snap.get(), &e); more; more = Process32NextW(snap.get(), &e))
        out.push_back({e.th32ProcessID, e.th32ParentProcessID, exeName(e)});
    return out;
}

std::optional<ProcessDetails> RealProcesses::details(std::uint32_t pid) {
    const Handle h(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!h) return std::nullopt;
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(h.get(), &created, &exited, &kernel, &user)) return std::nullopt;
    ProcessDetails d;
    d.cpuTime = count(kernel) + count(user);
    d.created = count(created);
    PROCESS_MEMORY_COUNTERS m{};
    static_assert(sizeof(m) == 72);
    if (K32GetProcessMemoryInfo(h.get(), &m, sizeof(m))) d.workingSet = m.WorkingSetSize;
    std::wstring buf(1024, L'\0');
    DWORD size = static_cast<DWORD>(buf.size());
    if (QueryFullProcessImageNameW(h.get(), 0, buf.data(), &size))
        d.path = u8(std::wstring_view(buf.data(), size));
    return d;
}

SystemTimes RealProcesses::systemTimes() {
    FILETIME idle{}, kernel{}, user{};
    if (!GetSystemTimes(&idle, &kernel, &user)) return {};
    return {count(idle), count(kernel), count(user)};
}

std::uint32_t RealProcesses::currentPid() {
    return GetCurrentProcessId();
}

std::uint64_t RealProcesses::uptimeMs() {
    return GetTickCount64();
}

}  // namespace raz::winapi::win32
