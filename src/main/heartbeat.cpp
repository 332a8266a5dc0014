#include "main/heartbeat.hpp"

namespace raz::app {

bool heartbeatExpired(std::int64_t nowMs, std::int64_t openedMs, std::int64_t lastPingSec,
                      bool updateApplied) {
    const std::int64_t silence = nowMs - lastPingSec * 1000;
    if (nowMs - openedMs > kGraceMs && silence > kSilenceMs) return true;
    return updateApplied && silence > kUpdateSilenceMs;
}

void heartbeatLoop(const ProcessState& state, Clock& clock, std::int64_t openedMs) {
    for (;;) {
        clock.sleepMs(kCheckEveryMs);
        if (heartbeatExpired(clock.nowUnixMs(), openedMs, state.lastPing.load(),
                             state.updateApplied.load() != 0))
            return;
    }
}

}  // namespace raz::app
