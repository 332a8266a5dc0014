#include "winapi/win32/environment.hpp"

#include <shlobj.h>
#include <userenv.h>

#include "winapi/environment.hpp"

namespace raz::winapi::win32 {
namespace {

struct DestroyEnvironment {
    void operator()(void* block) const { DestroyEnvironmentBlock(block); }
};
struct FreeTaskMemory {
    void operator()(wchar_t* p) const { CoTaskMemFree(p); }
};

// The system's own variables: CreateEnvironmentBlock without a token gives them alone,
// expanded by Windows (the Session Manager key holds several as "%...%" texts, and lacks
// ProgramFiles and others).
Result<EnvVars> systemVariables() {
    void* raw = nullptr;
    if (!CreateEnvironmentBlock(&raw, nullptr, FALSE)) return lastError();
    const Owned<void*, DestroyEnvironment> block(raw);
    EnvVars vars;
    for (const wchar_t* p = static_cast<const wchar_t*>(raw); *p;) {
        const std::wstring_view entry(p);
        p += entry.size() + 1;
        // "=C:=C:\..." entries (a drive's current folder) have no name before their "=".
        const auto eq = entry.find(L'=', 1);
        if (eq == std::wstring_view::npos) continue;
        vars.emplace_back(u8(entry.substr(0, eq)), u8(entry.substr(eq + 1)));
    }
    return vars;
}

}  // namespace

std::wstring windowsDir() {
    std::wstring buf(MAX_PATH, L'\0');
    UINT n = GetSystemWindowsDirectoryW(buf.data(), static_cast<UINT>(buf.size()));
    if (n >= buf.size()) {
        buf.resize(n);
        n = GetSystemWindowsDirectoryW(buf.data(), static_cast<UINT>(buf.size()));
    }
    if (n == 0 || n >= buf.size()) return {};
    buf.resize(n);
    return buf;
}

std::wstring knownFolder(const GUID& id) {
    wchar_t* raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
    const Owned<wchar_t*, FreeTaskMemory> path(raw);
    if (FAILED(hr) || !raw) return {};
    return raw;
}

Result<std::wstring> childEnvironmentBlock() {
    auto system = systemVariables();
    if (!system) return system.error();
    const std::wstring sys = systemDir(), win = windowsDir();
    if (sys.empty() || win.empty()) return fail("pasta do sistema não encontrada");
    const EnvVars vars = childEnvironment(*system,
                                          [](std::string_view name) {
                                              auto w = u16(name);
                                              return w ? envText(w->c_str()) : std::string();
                                          },
                                          {u8(sys), u8(win)});
    std::wstring block;
    for (const auto& [name, value] : vars) {
        auto n = u16(name), v = u16(value);
        if (!n || !v) continue;
        block += *n + L"=" + *v;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

}  // namespace raz::winapi::win32
