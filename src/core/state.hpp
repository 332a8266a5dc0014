// Process-wide state: set once by the start sequence before the server starts; afterwards
// only the last-ping time, the update-applied flag and the window's presence change, and the
// run lock is taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "core/presence.hpp"

namespace raz {

struct ProcessState {
    std::string appDir;     // %LOCALAPPDATA%\RAZ Edevuradov
    std::string scriptDir;  // appDir\s_<12 hex digits>
    std::string token;      // 32 hex digits
    // The window's address carries this instead of the token: the page exchanges it once for
    // the token ("/api/sessao"), so the address kept in the browser's history opens nothing.
    // A window opened again (from the notification area, or by a second start) gets a new one,
    // under the lock.
    std::string pageCode;  // 32 hex digits
    mutable std::mutex pageCodeLock;
    std::string page;       // the unscrambled page
    std::string_view icon;  // the 256 px PNG

    std::atomic<std::int64_t> lastPing{0};  // Unix seconds of the last sign of life
    std::atomic<std::int32_t> updateApplied{0};
    WindowPresence presence;
    // Held while a registered action runs: actions run one at a time, and the program does not
    // end in the middle of one.
    std::mutex runLock;
    std::atomic<bool> pageCodeSpent{false};
};

}  // namespace raz
