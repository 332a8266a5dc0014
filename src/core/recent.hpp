// A value that is slow to work out and changes rarely, worked out again once it is older than
// its age limit. One caller works it out at a time; the others wait and share the result.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "core/clock.hpp"

namespace raz {

template <class T>
class Recent {
  public:
    explicit Recent(std::int64_t maxAgeMs) : maxAgeMs_(maxAgeMs) {}

    template <class Work>
    T get(Clock& clock, Work&& work) {
        const std::lock_guard<std::mutex> held(lock_);
        const std::int64_t now = clock.nowMs();
        if (!at_ || now - *at_ >= maxAgeMs_ || now < *at_) {
            value_ = work();
            at_ = now;
        }
        return value_;
    }

  private:
    const std::int64_t maxAgeMs_;
    std::mutex lock_;
    T value_{};
    std::optional<std::int64_t> at_;
};

}  // namespace raz
