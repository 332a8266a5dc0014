// Registry access over advapi32, always in the 64-bit view.
#include "winapi/win32/registry.hpp"

#include <vector>

#include "core/utf.hpp"

namespace raz::winapi::win32 {
namespace {

// RegOpenKeyExW in the 64-bit view; the Windows result code stays visible so that deletes can
// treat a missing key as done.
LSTATUS openKey(Root root, const std::wstring& path, REGSAM access, Key& out) {
    HKEY k = nullptr;
    const LSTATUS rc = RegOpenKeyExW(rootKey(root), path.c_str(), 0, access | KEY_WOW64_64KEY, &k);
    if (rc == ERROR_SUCCESS) out = Key(k);
    return rc;
}

Status deleted(LSTATUS rc) {
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return {};
    return winError(static_cast<DWORD>(rc));
}

}  // namespace

HKEY rootKey(Root root) {
    switch (root) {
        case Root::CurrentUser:
            return HKEY_CURRENT_USER;
        case Root::LocalMachine:
            return HKEY_LOCAL_MACHINE;
        case Root::Users:
            return HKEY_USERS;
    }
    return HKEY_CURRENT_USER;
}

Result<Key> regOpen(Root root, std::string_view path, REGSAM access) {
    auto p = u16(path);
    if (!p) return nulTextError();
    Key key;
    const LSTATUS rc = openKey(root, *p, access, key);
    if (rc != ERROR_SUCCESS) return winError(static_cast<DWORD>(rc));
    return key;
}

Result<Key> regCreate(Root root, std::string_view path) {
    auto p = u16(path);
    if (!p) return nulTextError();
    HKEY k = nullptr;
    const LSTATUS rc =
        RegCreateKeyExW(rootKey(root), p->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE | KEY_WOW64_64KEY, nullptr, &k, nullptr);
    if (rc != ERROR_SUCCESS) return winError(static_cast<DWORD>(rc));
    return Key(k);
}

std::optional<RegValue> RealRegistry::query(Root root, std::string_view path,
                                            std::string_view name) {
    auto n = u16(name);
    if (!n) return std::nullopt;
    auto key = regOpen(root, path, KEY_READ);
    if (!key) return std::nullopt;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key->get(), n->c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // Two spare zero bytes: a string stored without its terminator still ends cleanly.
    std::string buf(static_cast<std::size_t>(size) + 2, '\0');
    DWORD got = size;
    if (RegQueryValueExW(key->get(), n->c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(buf.data()), &got) != ERROR_SUCCESS)
        return std::nullopt;
    buf.resize(got);
    return RegValue{type, std::move(buf)};
}

std::map<std::string, std::string> RealRegistry::values(Root root, std::string_view path) {
    std::map<std::string, std::string> out;
    auto key = regOpen(root, path, KEY_READ);
    if (!key) return out;
    std::vector<wchar_t> name(kEnumNameUnits);
    std::string data(kEnumDataBytes, '\0');
    for (DWORD i = 0; i < kEnumMaxValues; ++i) {
        DWORD nameLen = static_cast<DWORD>(name.size());
        DWORD dataLen = static_cast<DWORD>(data.size());
        DWORD type = 0;
        // A name or data too large for the buffers ends the walk (ERROR_MORE_DATA), as does
        // the end of the values.
        if (RegEnumValueW(key->get(), i, name.data(), &nameLen, nullptr, &type,
                          reinterpret_cast<BYTE*>(data.data()), &dataLen) != ERROR_SUCCESS)
            break;
        if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
        out[u8(std::wstring_view(name.data(), nameLen))] =
            fromUtf16leUntilZero(std::string_view(data.data(), dataLen));
    }
    return out;
}

Status RealRegistry::set(Root root, std::string_view path, std::string_view name,
                         std::uint32_t type, std::string_view data) {
    auto n = u16(name);
    if (!n) return nulTextError();
    auto key = regCreate(root, path);
    if (!key) return key.error();
    const LSTATUS rc =
        RegSetValueExW(key->get(), n->c_str(), 0, type,
                       data.empty() ? nullptr : reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size()));
    if (rc != ERROR_SUCCESS) return winError(static_cast<DWORD>(rc));
    return {};
}

Status RealRegistry::delValue(Root root, std::string_view path, std::string_view name) {
    auto p = u16(path);
    auto n = u16(name);
    if (!p || !n) return nulTextError();
    Key key;
    const LSTATUS rc = openKey(root, *p, KEY_WRITE, key);
    if (rc == ERROR_FILE_NOT_FOUND) return {};
    if (rc != ERROR_SUCCESS) return winError(static_cast<DWORD>(rc));
    return deleted(RegDeleteValueW(key.get(), n->c_str()));
}

Status RealRegistry::delKey(Root root, std::string_view path) {
    auto [parent, leaf] = splitKey(path);
    auto p = u16(parent);
    auto l = u16(leaf);
    if (!p || !l) return nulTextError();
    Key key;
    const LSTATUS rc = openKey(root, *p, KEY_WRITE, key);
    if (rc == ERROR_FILE_NOT_FOUND) return {};
    if (rc != ERROR_SUCCESS) return winError(static_cast<DWORD>(rc));
    // Windows refuses a key that still has subkeys; that refusal is returned.
    return deleted(RegDeleteKeyW(key.get(), l->c_str()));
}

std::optional<KeyInfo> RealRegistry::keyInfo(Root root, std::string_view path) {
    auto key = regOpen(root, path, KEY_QUERY_VALUE);
    if (!key) return std::nullopt;
    DWORD subkeys = 0, values = 0;
    if (RegQueryInfoKeyW(key->get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    return KeyInfo{values, subkeys};
}

}  // namespace raz::winapi::win32
