// The program lives while its window is there: the heartbeat rules.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/clock.hpp"
#include "core/presence.hpp"
#include "core/state.hpp"

namespace raz::app {

inline constexpr std::int64_t kGraceMs = 40'000;         // after the window opened
inline constexpr std::int64_t kSilenceMs = 25'000;       // without an authorised call
inline constexpr std::int64_t kUpdateSilenceMs = 8'000;  // once an update was written
inline constexpr std::int64_t kCheckEveryMs = 2'000;
// Without a live stream for longer than this the window has gone; a page that reloads opens
// its new stream well within it.
inline constexpr std::int64_t kWindowGoneMs = 5'000;

// True when the window has gone. Times in Unix milliseconds; lastPing in whole seconds, taken
// as the start of that second. Once the page has opened a stream, the stream says whether
// the window is there; before (a page that never opens one) the 25-second rule does. Every
// comparison is strict.
bool heartbeatExpired(std::int64_t nowMs, std::int64_t openedMs, std::int64_t lastPingSec,
                      bool updateApplied, const WindowSeen& seen = {});

// Sleeps and checks until the window has gone and no action runs. Returns holding the run
// lock, so that no action starts while the program ends; while an action runs it keeps
// checking, and a window that comes back meanwhile keeps the program.
std::unique_lock<std::mutex> heartbeatLoop(ProcessState& state, Clock& clock,
                                           std::int64_t openedMs);

}  // namespace raz::app
