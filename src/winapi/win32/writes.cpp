#include "winapi/win32/writes.hpp"

#include <algorithm>
#include <optional>

#include "winapi/win32/files.hpp"
#include "winapi/win32/win32.hpp"

namespace raz::winapi::win32 {
namespace {

// A name beside the target that nobody can guess: 16 random bytes. CREATE_NEW refuses a name
// that exists (a file or a link planted there), and another one is tried.
std::optional<std::wstring> tempName(const std::wstring& target) {
    unsigned char bytes[16];
    if (!systemRandom(bytes, sizeof bytes)) return std::nullopt;
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring out = target + L".raz-";
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out + L".tmp";
}

Status writeAll(HANDLE h, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD n = 0;
        if (!WriteFile(h, bytes.data() + done, want, &n, nullptr)) return lastError();
        if (n == 0) return winError(ERROR_WRITE_FAULT);
        done += n;
    }
    if (!FlushFileBuffers(h)) return lastError();
    return {};
}

}  // namespace

Status RealWrites::writeWhole(const std::string& path, std::string_view bytes, bool replace) {
    auto target = longPath(path);
    if (!target) return invalidPath(path);
    std::wstring temp;
    Handle h;
    for (unsigned attempt = 0; attempt < 8 && !h; ++attempt) {
        auto name = tempName(*target);
        if (!name) return winError(ERROR_GEN_FAILURE);
        temp = std::move(*name);
        h = Handle(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h && GetLastError() != ERROR_FILE_EXISTS) return lastError();
    }
    if (!h) return winError(ERROR_FILE_EXISTS);
    Status written = writeAll(h.get(), bytes);
    h.reset();  // closed before it is moved
    if (written) {
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
        if (MoveFileExW(temp.c_str(), target->c_str(), flags)) return {};
        written = lastError();
    }
    DeleteFileW(temp.c_str());
    return written;
}

Status RealWrites::clearReadOnly(const std::string& path) {
    auto p = longPath(path);
    if (!p) return invalidPath(path);
    const DWORD attrs = GetFileAttributesW(p->c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return lastError();
    if (!(attrs & FILE_ATTRIBUTE_READONLY)) return {};
    DWORD rest = attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (rest == 0) rest = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileAttributesW(p->c_str(), rest)) return lastError();
    return {};
}

Result<bool> RealWrites::isReadOnly(const std::string& path) {
    auto p = longPath(path);
    if (!p) return invalidPath(path);
    const DWORD attrs = GetFileAttributesW(p->c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return lastError();
    return (attrs & FILE_ATTRIBUTE_READONLY) != 0;
}

Status RealWrites::makeReadOnly(const std::string& path) {
    auto p = longPath(path);
    if (!p) return invalidPath(path);
    const DWORD attrs = GetFileAttributesW(p->c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return lastError();
    if (attrs & FILE_ATTRIBUTE_READONLY) return {};
    const DWORD keep = attrs & ~DWORD(FILE_ATTRIBUTE_NORMAL);
    if (!SetFileAttributesW(p->c_str(), keep | FILE_ATTRIBUTE_READONLY)) return lastError();
    return {};
}

// The one file removal: through a handle on the file itself, a link refused (RealFiles).
Status RealWrites::removeFile(const std::string& path) {
    return RealFiles{}.removeFile(path);
}

}  // namespace raz::winapi::win32
