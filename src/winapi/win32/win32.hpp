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

// The System32 folder, where every child process starts (cmd.exe looks for a program in its
// current folder before the search path); empty when Windows does not say.
std::wstring systemDir();

// A kernel handle closed on every path.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& o) noexcept : h_(o.release()) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    ~Handle() { reset(); }

    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void reset(HANDLE h = nullptr) {
        if (h_) CloseHandle(h_);
        h_ = h;
    }

  private:
    HANDLE h_ = nullptr;
};

}  // namespace raz::winapi::win32
