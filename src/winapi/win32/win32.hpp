// Shared pieces of the Win32 boundary: text conversion, owned handles, error texts.
// Only files in this folder include <windows.h>.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace raz::winapi::win32 {

// UTF-8 to a NUL-terminated UTF-16 string; nullopt when the text holds a NUL character
// (Windows would read it cut short).
std::optional<std::wstring> u16(std::string_view utf8);
std::string u8(std::wstring_view utf16);

// The system's message for a Windows error code.
std::string errorText(DWORD code);
inline Error winError(DWORD code) {
    return Error{errorText(code)};
}
inline Error lastError() {
    return winError(GetLastError());
}

// An environment variable of this process as UTF-8; empty when it is not set.
std::string envText(const wchar_t* name);

// The System32 folder, where every child process starts (cmd.exe looks for a program in its
// current folder before the search path); empty when Windows does not say.
std::wstring systemDir();

// n bytes from the system's secure generator (advapi32's RtlGenRandom, which needs no
// cryptographic provider loaded); false when Windows gives none.
[[nodiscard]] bool systemRandom(void* out, std::size_t n);

// One Win32 resource (a handle, a key, a buffer), closed on every path. Close is a type with
// `void operator()(T) const`; a default-constructed T is no resource, and so is any value
// Close::invalid (INVALID_HANDLE_VALUE for kernel handles).
template <class T, class Close>
class Owned {
  public:
    Owned() = default;
    explicit Owned(T v) : value_(isResource(v) ? v : T{}) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& o) noexcept : value_(o.release()) {}
    Owned& operator=(Owned&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    ~Owned() { reset(); }

    T get() const { return value_; }
    explicit operator bool() const { return value_ != T{}; }
    T release() {
        T v = value_;
        value_ = T{};
        return v;
    }
    void reset(T v = T{}) {
        if (value_ != T{}) Close{}(value_);
        value_ = isResource(v) ? v : T{};
    }

  private:
    static bool isResource(T v) {
        if constexpr (requires { Close::invalid; }) {
            return v != T{} && v != Close::invalid;
        } else {
            return v != T{};
        }
    }
    T value_{};
};

struct CloseKernelHandle {
    // What CreateFileW, CreateNamedPipeW and CreateToolhelp32Snapshot return on failure.
    static inline const HANDLE invalid = INVALID_HANDLE_VALUE;
    void operator()(HANDLE h) const { CloseHandle(h); }
};
struct CloseKey {
    void operator()(HKEY k) const { RegCloseKey(k); }
};
struct CloseFind {
    static inline const HANDLE invalid = INVALID_HANDLE_VALUE;
    void operator()(HANDLE h) const { FindClose(h); }
};
struct FreeLocal {
    void operator()(HLOCAL p) const { LocalFree(p); }
};

// A kernel handle: process, thread, job, file, pipe, event, mutex, token, snapshot.
using Handle = Owned<HANDLE, CloseKernelHandle>;
// An open registry key.
using Key = Owned<HKEY, CloseKey>;
// A search of FindFirstFileExW.
using FindHandle = Owned<HANDLE, CloseFind>;
// A buffer that Windows allocated for us with LocalAlloc (FormatMessageW).
using LocalBuffer = Owned<HLOCAL, FreeLocal>;

}  // namespace raz::winapi::win32
