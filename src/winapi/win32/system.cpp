// The real System: shell32, kernel32, user32 and advapi32 calls.
#include "winapi/win32/system.hpp"

#include "winapi/win32/environment.hpp"
#include "winapi/win32/files.hpp"

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <aclapi.h>
#include <sddl.h>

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

namespace {

// A SID as its bytes; empty for none.
std::vector<unsigned char> sidBytes(PSID sid) {
    if (!sid || !IsValidSid(sid)) return {};
    const auto* p = static_cast<const unsigned char*>(sid);
    return {p, p + GetLengthSid(sid)};
}

// A SID of a process's token (TokenUser: its user; TokenOwner: the owner its new objects get),
// as bytes; empty when it cannot be read. Both records begin with the SID's pointer.
std::vector<unsigned char> tokenSid(HANDLE process, TOKEN_INFORMATION_CLASS which) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
    const Handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), which, nullptr, 0, &size);
    std::vector<unsigned char> buf(std::max<DWORD>(size, sizeof(PSID)));
    if (!size || !GetTokenInformation(token.get(), which, buf.data(), size, &size)) return {};
    return sidBytes(*reinterpret_cast<PSID*>(buf.data()));
}

std::string accountName(std::vector<unsigned char>& sid) {
    wchar_t name[256], domain[256];
    DWORD n = 256, d = 256;
    SID_NAME_USE use;
    if (!LookupAccountSidW(nullptr, sid.data(), name, &n, domain, &d, &use)) return "?";
    return u8(std::wstring_view(domain, d)) + "\\" + u8(std::wstring_view(name, n));
}

}  // namespace

std::string RealSystem::otherAccount() {
    std::call_once(accountOnce_, [this] {
        // The desktop's shell runs as the player.
        const HWND shell = GetShellWindow();
        if (!shell) return;
        DWORD pid = 0;
        GetWindowThreadProcessId(shell, &pid);
        const Handle explorer(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        if (!explorer) return;
        const auto player = tokenSid(explorer.get(), TokenUser);
        auto us = tokenSid(GetCurrentProcess(), TokenUser);
        if (player.empty() || us.empty() || player == us) return;
        otherAccount_ = accountName(us);
    });
    return otherAccount_;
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

namespace {

// The owner of a kernel object, as SID bytes.
std::vector<unsigned char> objectOwner(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &sd) != ERROR_SUCCESS)
        return {};
    const LocalBuffer held(sd);
    return sidBytes(owner);
}

}  // namespace

bool RealSystem::singleInstance() {
    // Only SYSTEM and Administrators may open our mutex.
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;SY)(A;;GA;;;BA)",
                                                              SDDL_REVISION_1, &sd, nullptr))
        return true;
    const LocalBuffer access(sd);
    SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
    Handle h(CreateMutexExW(&sa, L"Local\\RAZEdevuradovApp", 0,
                            SYNCHRONIZE | READ_CONTROL | MUTEX_MODIFY_STATE));
    if (!h) return true;  // no mutex to be had (one we may not open): start anyway
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // A program without elevation can create the name first and keep us from ever
        // starting: only a mutex whose owner is what our own objects get (Administrators, for
        // an elevated copy) is another copy of this program.
        const auto owner = objectOwner(h.get());
        return owner.empty() || owner != tokenSid(GetCurrentProcess(), TokenOwner);
    }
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
    // Started in System32 with the environment we build, as every process this program starts.
    const std::wstring dir = win32::systemDir();
    if (dir.empty()) return lastError();
    auto environment = childEnvironmentBlock();
    if (!environment) return environment.error();
    if (!CreateProcessW(app->c_str(), mutableLine.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, environment->data(), dir.c_str(), &si, &pi)) {
        return lastError();
    }
    const Handle thread(pi.hThread), process(pi.hProcess);
    return {};
}

std::string RealSystem::systemDir() {
    return u8(win32::systemDir());
}

std::string RealSystem::knownFolder(KnownFolder which) {
    const KNOWNFOLDERID& id = which == KnownFolder::LocalAppData  ? FOLDERID_LocalAppData
                              : which == KnownFolder::Profile     ? FOLDERID_Profile
                              : which == KnownFolder::ProgramData ? FOLDERID_ProgramData
                                                                  : FOLDERID_Windows;
    return u8(win32::knownFolder(id));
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

std::string RealSystem::windowsDir() {
    return u8(win32::windowsDir());
}

std::string RealSystem::programFiles() {
    return u8(win32::knownFolder(FOLDERID_ProgramFiles));
}

std::string RealSystem::programFilesX86() {
    return u8(win32::knownFolder(FOLDERID_ProgramFilesX86));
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
