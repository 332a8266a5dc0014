// The program lives while its window calls: the heartbeat rules.
#pragma once

#include <cstdint>

#include "core/clock.hpp"
#include "core/state.hpp"

namespace raz::app {

inline constexpr std::int64_t kGraceMs = 40'000;         // after the window opened
inline constexpr std::int64_t kSilenceMs = 25'000;       // without an authorised call
inline constexpr std::int64_t kUpdateSilenceMs = 8'000;  // once an update was written
inline constexpr std::int64_t kCheckEveryMs = 2'000;

// True when the program should end now. Times in Unix milliseconds; lastPing in whole
// seconds, taken as the start of that second. Every comparison is strict.
bool heartbeatExpired(std::int64_t nowMs, std::int64_t openedMs, std::int64_t lastPingSec,
                      bool updateApplied);

// Sleeps and checks until the window has gone quiet.
void heartbeatLoop(const ProcessState& state, Clock& clock, std::int64_t openedMs);

}  // namespace raz::app
