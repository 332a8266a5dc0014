// The program lives while its window is there: the heartbeat rules.
#pragma once

#include <cstdint>
#include <functional>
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

// What else decides the program's life besides its window. Empty: it ends with the window.
struct Lifetime {
    // Asked at each check while the window is gone: true keeps the program running without
    // it (automatic Game Mode is on).
    std::function<bool()> stayWithoutWindow = {};
    // Told when the program starts or stops running without its window (the notification
    // icon comes or goes).
    std::function<void(bool away)> awayChanged = {};
    // True once the player asked the program to end ("Sair").
    std::function<bool()> quitAsked = {};
    // Runs once when the program is about to end, before it waits for a running action:
    // automatic Game Mode switches back.
    std::function<void()> beforeEnd = {};
};

// Sleeps and checks until the window has gone (or the player asked to end) and no action
// runs. Returns holding the run lock, so that no action starts while the program ends; while
// an action runs it keeps checking, and a window that comes back meanwhile keeps the program.
std::unique_lock<std::mutex> heartbeatLoop(ProcessState& state, Clock& clock, std::int64_t openedMs,
                                           const Lifetime& life = {});

}  // namespace raz::app
