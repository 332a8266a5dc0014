#include "games/hz.hpp"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace raz::games {
namespace {

class ThreadTimer final : public Timer {
  public:
    ThreadTimer(std::int64_t ms, std::function<void()> fire)
        : thread_([this, ms, fire = std::move(fire)] {
              std::unique_lock hold(mu_);
              if (signal_.wait_for(hold, std::chrono::milliseconds(ms),
                                   [this] { return stopped_; }))
                  return;
              // Fired while holding the timer's own lock: stop() waits for it to finish.
              fire();
          }) {}
    ~ThreadTimer() override {
        stop();
        thread_.join();
    }
    void stop() override {
        {
            std::lock_guard hold(mu_);
            stopped_ = true;
        }
        signal_.notify_all();
    }

  private:
    std::mutex mu_;
    std::condition_variable signal_;
    bool stopped_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

}  // namespace

std::unique_ptr<Timer> threadTimer(std::int64_t ms, std::function<void()> fire) {
    return std::make_unique<ThreadTimer>(ms, std::move(fire));
}

HzTrial::~HzTrial() {
    stopTimer();
}

void HzTrial::stopTimer() {
    if (!timer_) return;
    timer_->stop();
    timer_.reset();
}

server::ordered_json HzTrial::handle(std::string_view op) {
    const std::lock_guard hold(lock_);
    if (op == "try") {
        const auto screen = winapi::primaryScreen(display_);
        if (!screen || screen->Hz >= screen->MaxHz ||
            !winapi::setHz(display_, screen->Device, static_cast<std::uint32_t>(screen->MaxHz),
                           false))
            return {{"ok", false}};
        device_ = screen->Device;
        before_ = screen->Hz;
        trial_ = screen->MaxHz;
        stopTimer();
        timer_ = start_(kHzRevertMs, [&display = display_, device = device_, before = before_] {
            (void)winapi::setHz(display, device, static_cast<std::uint32_t>(before), false);
        });
        return {{"ok", true}, {"hz", trial_}};
    }
    stopTimer();
    // Before any trial there is nothing to keep or to go back to: an empty device name would
    // reach Windows as "the current display" with a rate of 0.
    if (!device_.empty()) {
        if (op == "keep")
            (void)winapi::setHz(display_, device_, static_cast<std::uint32_t>(trial_), true);
        else
            (void)winapi::setHz(display_, device_, static_cast<std::uint32_t>(before_), false);
    }
    return {{"ok", true}};
}

}  // namespace raz::games
