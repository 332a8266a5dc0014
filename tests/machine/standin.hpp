// What the stateful stand-ins of the test machine share: their state file under
// C:\raz-machine, one read-modify-write at a time, and console output as Windows tools print.
#pragma once

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/utf.hpp"

namespace standin {

using json = nlohmann::ordered_json;

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// One read-modify-write at a time across concurrent runs (the program queries while a
// script changes settings).
class StateLock {
  public:
    explicit StateLock(const wchar_t* name) : mutex_(CreateMutexW(nullptr, FALSE, name)) {
        if (mutex_) WaitForSingleObject(mutex_.get(), 10000);
    }
    ~StateLock() {
        if (mutex_) ReleaseMutex(mutex_.get());
    }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

  private:
    Handle mutex_;
};

// Every failure a stand-in reports, also in C:\raz-machine\failures.log: scripts send the
// tools' output to nul, and a test that failed shows what the tool said there.
inline void noteFailure(const std::string& text) {
    CreateDirectoryW(L"C:\\raz-machine", nullptr);
    std::ofstream log(L"C:\\raz-machine\\failures.log", std::ios::binary | std::ios::app);
    log << text << "\r\n";
}

// C:\raz-machine\<name>.json
class StateFile {
  public:
    explicit StateFile(const std::wstring& name)
        : path_(kDir + std::wstring(L"\\") + name + L".json"), fresh_(path_ + L".new") {}

    // A missing file gives the fresh state; a damaged one fails.
    bool load(json& state, const json& fresh) const {
        std::ifstream in(path_.c_str(), std::ios::binary);
        if (!in) {
            state = fresh;
            return true;
        }
        std::stringstream text;
        text << in.rdbuf();
        state = json::parse(text.str(), nullptr, false);
        return !state.is_discarded() && state.is_object();
    }

    bool save(const json& state) const {
        CreateDirectoryW(kDir, nullptr);
        {
            std::ofstream out(fresh_.c_str(), std::ios::binary | std::ios::trunc);
            if (!out) return false;
            out << state.dump(2) << "\n";
            if (!out) return false;
        }
        // Readers see either the old or the new state, never half of one. A refused replacement
        // is tried again for about five seconds (a loaded machine) instead of failing the tool at
        // once.
        for (int attempt = 0; attempt < 100; ++attempt, Sleep(50))
            if (MoveFileExW(fresh_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
        noteFailure("the state file was not replaced (error " + std::to_string(GetLastError()) +
                    ")");
        return false;
    }

  private:
    static constexpr const wchar_t* kDir = L"C:\\raz-machine";
    std::wstring path_;
    std::wstring fresh_;
};

inline int say(const std::string& text, int code = 0) {
    std::fputs(text.c_str(), stdout);
    std::fputs("\r\n", stdout);
    if (code != 0) noteFailure(text);
    return code;
}

// The arguments after the program name, as UTF-8.
inline std::vector<std::string> utf8Args(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(raz::toUtf8(
            std::u16string_view(reinterpret_cast<const char16_t*>(argv[i]), wcslen(argv[i]))));
    }
    return args;
}

}  // namespace standin
