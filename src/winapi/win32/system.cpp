// The real System: shell32, kernel32, user32 and advapi32 calls.
#include "winapi/win32/system.hpp"

#include "winapi/win32/files.hpp"

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

namespace raz::winapi::win32 {

bool RealSystem::isUserAnAdmin() {
    // The token's membership in Administrators, as an elevated process holds it.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                  0, 0, 0, 0, 0, &admins))
        return false;
    BOOL member = FALSE;
    const BOOL ok = CheckTokenMembership(nullptr, admins, &member);
    FreeSid(admins);
    return ok && member;
}

std::string RealSystem::exePath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return u8(std::wstring_view(buf.data(), n));
        buf.resize(buf.size() * 2);
    }
}

void endProcess(int code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    // Not reached; if it ever were, the one remaining way out.
    ExitProcess(static_cast<UINT>(code));
}

bool RealSystem::singleInstance() {
    Handle h(CreateMutexW(nullptr, FALSE, L"Local\\RAZEdevuradovApp"));
    if (!h) return true;  // no mutex to be had: start anyway
    if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
    mutex_ = std::move(h);
    return true;
}

void RealSystem::releaseSingleInstance() {
    mutex_.reset();
}

void RealSystem::msgBox(const std::string& caption, const std::string& text) {
    auto c = u16(caption);
    auto t = u16(text);
    // Said to a debugger too (DebugView, Wine's +debugstr): why the program did not open can be
    // read where nobody clicked the box.
    OutputDebugStringW(t ? t->c_str() : L"");
    MessageBoxW(nullptr, t ? t->c_str() : L"", c ? c->c_str() : L"",
                MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

Status RealSystem::shellExec(const std::string& verb, const std::string& file,
                             const std::string& params, const std::string& dir) {
    auto v = u16(verb), f = u16(file), p = u16(params), d = u16(dir);
    if (!v || !f || !p || !d) return fail("ShellExecute falhou");
    auto ptr = [](const std::optional<std::wstring>& s) {
        return s->empty() ? nullptr : s->c_str();
    };
    HINSTANCE r = ShellExecuteW(nullptr, ptr(v), ptr(f), ptr(p), ptr(d), SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(r) > 32) return {};
    return fail("ShellExecute falhou");
}

std::string RealSystem::randomBytes(std::size_t n) {
    std::string out(n, '\0');
    if (n == 0) return out;
    if (!systemRandom(out.data(), n)) {
        // Without a secure source the token would be guessable: refuse to go on.
        FatalAppExitW(0, L"RAZ Edevuradov: sem gerador aleatorio seguro");
    }
    return out;
}

std::string RealSystem::env(const std::string& name) {
    auto n = u16(name);
    if (!n) return {};
    return envText(n->c_str());
}

std::optional<MemStatus> RealSystem::memStatus() {
    MEMORYSTATUSEX m{};
    m.dwLength = sizeof(m);
    static_assert(sizeof(MEMORYSTATUSEX) == 64);
    if (!GlobalMemoryStatusEx(&m)) return std::nullopt;
    return MemStatus{m.dwMemoryLoad,     m.ullTotalPhys,           m.ullAvailPhys,
                     m.ullTotalPageFile, m.ullAvailPageFile,       m.ullTotalVirtual,
                     m.ullAvailVirtual,  m.ullAvailExtendedVirtual};
}

std::uint64_t RealSystem::tickCount64() {
    return GetTickCount64();
}

Status RealSystem::startDetached(const std::string& exe, const std::string& commandLine) {
    auto app = u16(exe);
    auto line = u16(commandLine);
    if (!app || !line) return fail("texto invalido");
    std::vector<wchar_t> mutableLine(line->begin(), line->end());
    mutableLine.push_back(L'\0');
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // Started in System32, as every process this program starts.
    const std::wstring dir = win32::systemDir();
    if (dir.empty()) return lastError();
    if (!CreateProcessW(app->c_str(), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        dir.c_str(), &si, &pi)) {
        return lastError();
    }
    const Handle thread(pi.hThread), process(pi.hProcess);
    return {};
}

std::string RealSystem::systemDir() {
    return u8(win32::systemDir());
}

std::string RealSystem::knownFolder(KnownFolder which) {
    const KNOWNFOLDERID& id = which == KnownFolder::LocalAppData ? FOLDERID_LocalAppData
                              : which == KnownFolder::Profile    ? FOLDERID_Profile
                                                                 : FOLDERID_Windows;
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
    std::string out = SUCCEEDED(hr) && path ? u8(path) : std::string();
    CoTaskMemFree(path);  // also when the call failed
    return out;
}

Result<std::shared_ptr<void>> RealSystem::actAsPlayer() {
    // The desktop shell runs with the player's own token (not elevated).
    HWND shell = GetShellWindow();
    if (!shell) return fail("nenhuma área de trabalho aberta");
    DWORD pid = 0;
    GetWindowThreadProcessId(shell, &pid);
    if (pid == 0) return lastError();
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return lastError();
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process.get(), TOKEN_DUPLICATE | TOKEN_QUERY, &raw)) return lastError();
    const Handle token(raw);
    HANDLE dup = nullptr;
    if (!DuplicateTokenEx(token.get(), TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr,
                          SecurityImpersonation, TokenImpersonation, &dup))
        return lastError();
    const Handle impersonation(dup);  // the thread keeps its own reference
    if (!SetThreadToken(nullptr, impersonation.get())) return lastError();
    return std::shared_ptr<void>(new int(0), [](void* p) {
        delete static_cast<int*>(p);
        RevertToSelf();  // back to the program's own rights on this thread
    });
}

Status RealSystem::secureProcessDefaults() {
    Status result;
    // Junctions and links made by programs without elevation are not followed by this process
    // at all. Windows before 10 22H2 does not know the policy and refuses it: nothing changes.
    PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY trust{};
    trust.EnforceRedirectionTrust = 1;
    (void)SetProcessMitigationPolicy(ProcessRedirectionTrustPolicy, &trust, sizeof trust);
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) result = lastError();
    const std::wstring dir = win32::systemDir();
    if (dir.empty()) {
        if (result) result = fail("pasta do sistema não encontrada");
    } else if (!SetCurrentDirectoryW(dir.c_str()) && result) {
        result = lastError();
    }
    return result;
}

}  // namespace raz::winapi::win32
