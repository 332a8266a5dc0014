// taskkill.exe stand-in of the test machine: Wine's own refuses "/t". Takes "/f", "/t", "/im
// <name>" and "/pid <n>" as Windows' does, ends every process of that image name (any case; no
// wildcards) and, with "/t", every process started by one of them, and appends its arguments
// as one JSON line to C:\raz-machine\taskkill.log. Prints Windows' Portuguese messages; ends
// with 128 when nothing matched, as Windows' does.
#include <windows.h>

#include <tlhelp32.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "standin.hpp"

namespace {

struct Proc {
    DWORD pid;
    DWORD parent;
    std::string name;
};

std::vector<Proc> snapshot() {
    std::vector<Proc> out;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return out;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
        out.push_back({e.th32ProcessID, e.th32ParentProcessID,
                       raz::toUtf8(std::u16string_view(
                           reinterpret_cast<const char16_t*>(e.szExeFile), wcslen(e.szExeFile)))});
    }
    CloseHandle(snap);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const auto args = standin::utf8Args(argc, argv);
    {
        standin::StateLock lock(L"Local\\raz-machine-taskkill");
        CreateDirectoryW(L"C:\\raz-machine", nullptr);
        std::ofstream log(L"C:\\raz-machine\\taskkill.log", std::ios::app | std::ios::binary);
        log << standin::json(args).dump() << "\n";
    }
    bool tree = false;
    std::string name;
    DWORD pid = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "/t" || a == "/T")
            tree = true;
        else if ((a == "/im" || a == "/IM") && i + 1 < args.size())
            name = args[++i];
        else if ((a == "/pid" || a == "/PID") && i + 1 < args.size())
            pid = static_cast<DWORD>(std::stoul(args[++i]));
        else if (a != "/f" && a != "/F")
            return standin::say("ERRO: argumento ou opção inválida - '" + a + "'.", 1);
    }
    const auto procs = snapshot();
    std::set<DWORD> targets;
    for (const auto& p : procs)
        if ((!name.empty() && raz::equalsNoCase(p.name, name)) || (pid && p.pid == pid))
            targets.insert(p.pid);
    if (targets.empty())
        return standin::say("ERRO: o processo \"" + (name.empty() ? std::to_string(pid) : name) +
                                "\" não foi encontrado.",
                            128);
    if (tree) {
        std::multimap<DWORD, DWORD> children;
        for (const auto& p : procs) children.emplace(p.parent, p.pid);
        std::vector<DWORD> queue(targets.begin(), targets.end());
        while (!queue.empty()) {
            const DWORD at = queue.back();
            queue.pop_back();
            const auto [from, to] = children.equal_range(at);
            for (auto it = from; it != to; ++it)
                if (it->second != 0 && targets.insert(it->second).second)
                    queue.push_back(it->second);
        }
    }
    int code = 0;
    for (const DWORD t : targets) {
        HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, t);
        if (h && TerminateProcess(h, 1)) {
            standin::say("ÊXITO: o processo com PID " + std::to_string(t) + " foi finalizado.");
        } else {
            code = 1;
            standin::say("ERRO: não foi possível finalizar o processo com PID " +
                         std::to_string(t) + ".");
        }
        if (h) CloseHandle(h);
    }
    return code;
}
