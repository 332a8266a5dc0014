// Time as a dependency, so lifetime rules and caches can be tested on a fake clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace raz {

class Clock {
  public:
    virtual ~Clock() = default;
    // Unix time in milliseconds.
    virtual std::int64_t nowUnixMs() = 0;
    // A monotonic reading in milliseconds, for caches and windows.
    virtual std::int64_t nowMs() = 0;
    virtual void sleepMs(std::int64_t ms) = 0;

    // Unix time in whole seconds.
    std::int64_t nowUnix() {
        const std::int64_t ms = nowUnixMs();
        return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    }
};

// The real clock.
Clock& systemClock();

}  // namespace raz
