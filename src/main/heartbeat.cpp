#include "main/heartbeat.hpp"

#include <utility>

namespace raz::app {

bool heartbeatExpired(std::int64_t nowMs, std::int64_t openedMs, std::int64_t lastPingSec,
                      bool updateApplied, const WindowSeen& seen) {
    const std::int64_t silence = nowMs - lastPingSec * 1000;
    if (updateApplied && silence > kUpdateSilenceMs) return true;
    if (seen.ever) return nowMs - seen.lastMs > kWindowGoneMs;
    return nowMs - openedMs > kGraceMs && silence > kSilenceMs;
}

std::unique_lock<std::mutex> heartbeatLoop(ProcessState& state, Clock& clock, std::int64_t openedMs,
                                           const Lifetime& life) {
    bool away = false;
    bool switchedBack = false;
    const auto setAway = [&](bool now) {
        if (now == away) return;
        away = now;
        if (life.awayChanged) life.awayChanged(away);
    };
    for (;;) {
        clock.sleepMs(kCheckEveryMs);
        if (!(life.quitAsked && life.quitAsked())) {
            const std::int64_t now = clock.nowUnixMs();
            const bool update = state.updateApplied.load() != 0;
            const bool gone = heartbeatExpired(now, openedMs, state.lastPing.load(), update,
                                               state.presence.seen(now));
            // An applied update ends the program whatever else would keep it.
            const bool stay = gone && !update && life.stayWithoutWindow && life.stayWithoutWindow();
            setAway(stay);
            if (!gone || stay) continue;
        }
        if (!std::exchange(switchedBack, true) && life.beforeEnd) life.beforeEnd();
        std::unique_lock<std::mutex> idle(state.runLock, std::try_to_lock);
        if (!idle.owns_lock()) continue;
        setAway(false);
        return idle;
    }
}

}  // namespace raz::app
