#include "main/heartbeat.hpp"

namespace raz::app {

bool heartbeatExpired(std::int64_t nowMs, std::int64_t openedMs, std::int64_t lastPingSec,
                      bool updateApplied, const WindowSeen& seen) {
    const std::int64_t silence = nowMs - lastPingSec * 1000;
    if (updateApplied && silence > kUpdateSilenceMs) return true;
    if (seen.ever) return nowMs - seen.lastMs > kWindowGoneMs;
    return nowMs - openedMs > kGraceMs && silence > kSilenceMs;
}

std::unique_lock<std::mutex> heartbeatLoop(ProcessState& state, Clock& clock,
                                           std::int64_t openedMs) {
    for (;;) {
        clock.sleepMs(kCheckEveryMs);
        const std::int64_t now = clock.nowUnixMs();
        if (!heartbeatExpired(now, openedMs, state.lastPing.load(), state.updateApplied.load() != 0,
                              state.presence.seen(now)))
            continue;
        std::unique_lock<std::mutex> idle(state.runLock, std::try_to_lock);
        if (idle.owns_lock()) return idle;
    }
}

}  // namespace raz::app
