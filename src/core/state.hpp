// Process-wide state: set once by the start sequence before the server starts; afterwards
// only the last-ping time and the update-applied flag change.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace raz {

struct ProcessState {
    std::string appDir;     // %LOCALAPPDATA%\RAZ Edevuradov
    std::string scriptDir;  // appDir\s_<12 hex digits>
    std::string token;      // 32 hex digits
    // The window's address carries this instead of the token: the page exchanges it once for
    // the token ("/api/sessao"), so the address kept in the browser's history opens nothing.
    std::string pageCode;   // 32 hex digits
    std::string page;       // the unscrambled page
    std::string_view icon;  // the 256 px PNG

    std::atomic<std::int64_t> lastPing{0};  // Unix seconds of the last sign of life
    std::atomic<std::int32_t> updateApplied{0};
    std::atomic<bool> pageCodeSpent{false};
};

}  // namespace raz
