// Raising the monitor to its highest refresh rate safely: "try" sets the highest rate without
// storing it and arms a 20-second revert; "keep" stores it; anything else goes back. One trial
// for the process, under the refresh-rate lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "server/json.hpp"
#include "winapi/desktop.hpp"

namespace raz::games {

inline constexpr std::int64_t kHzRevertMs = 20'000;

// A one-shot timer. Once stop() has returned, the callback has either finished or never runs.
class Timer {
  public:
    virtual ~Timer() = default;
    virtual void stop() = 0;
};
// Starts a timer that calls fire after ms milliseconds unless stopped first.
using StartTimer = std::function<std::unique_ptr<Timer>(std::int64_t ms, std::function<void()>)>;
// The real one: a thread that waits on a condition variable.
std::unique_ptr<Timer> threadTimer(std::int64_t ms, std::function<void()> fire);

class HzTrial {
  public:
    HzTrial(winapi::DisplayDriver& display, StartTimer start)
        : display_(display), start_(std::move(start)) {}
    ~HzTrial();
    HzTrial(const HzTrial&) = delete;
    HzTrial& operator=(const HzTrial&) = delete;

    // The "/api/hz" reply for the operation.
    server::ordered_json handle(std::string_view op);

  private:
    void stopTimer();

    winapi::DisplayDriver& display_;
    StartTimer start_;
    std::mutex lock_;  // the refresh-rate lock
    std::string device_;
    int before_ = 0;
    int trial_ = 0;
    std::unique_ptr<Timer> timer_;
};

}  // namespace raz::games
