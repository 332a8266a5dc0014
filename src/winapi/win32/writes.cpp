#include "winapi/win32/writes.hpp"

#include <algorithm>
#include <atomic>

#include "winapi/win32/files.hpp"
#include "winapi/win32/win32.hpp"

namespace raz::winapi::win32 {
namespace {

// A name beside the target that nothing else uses: the process id and a counter. CREATE_NEW
// refuses a name that exists (a file or a link planted there), and the next one is tried.
std::wstring tempName(const std::wstring& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    wchar_t suffix[64];
    swprintf(suffix, 64, L".raz%lu-%u-%u.tmp", GetCurrentProcessId(), counter.fetch_add(1),
             attempt);
    return target + suffix;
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
        temp = tempName(*target, attempt);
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

Status RealWrites::removeFile(const std::string& path) {
    auto p = longPath(path);
    if (!p) return invalidPath(path);
    if (DeleteFileW(p->c_str())) return {};
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
    if (code == ERROR_ACCESS_DENIED && clearReadOnly(path) && DeleteFileW(p->c_str())) return {};
    if (code == ERROR_ACCESS_DENIED) code = GetLastError();
    return winError(code);
}

}  // namespace raz::winapi::win32
