#pragma once

#include <atomic>

#include "core/clock.hpp"

namespace raz::fakes {

// A clock that moves only when told to (sleeping advances it).
class FakeClock final : public Clock {
  public:
    explicit FakeClock(std::int64_t unixMs = 1'700'000'000'000) : unixMs_(unixMs) {}
    std::int64_t nowUnixMs() override { return unixMs_.load(); }
    std::int64_t nowMs() override { return unixMs_.load(); }
    void sleepMs(std::int64_t ms) override { advance(ms); }
    void advance(std::int64_t ms) { unixMs_ += ms; }

  private:
    std::atomic<std::int64_t> unixMs_;
};

}  // namespace raz::fakes
