// Whether the window is there: the event streams the page holds open on "/api/live".
// A hidden page's timers are throttled by the browser, a stream pushed by the server is not,
// so an open stream is the window's sign of life while it is minimized or covered by a game.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace raz {

// A stream whose last write is older than this is held by nobody (its writes are stuck).
inline constexpr std::int64_t kStreamStaleMs = 20'000;

struct WindowSeen {
    bool ever = false;        // a stream was opened at least once
    std::int64_t lastMs = 0;  // when the window was last seen (now while a stream is live)
};

class WindowPresence {
  public:
    // Unix milliseconds throughout. page names the page that holds the stream (each load of
    // the page draws its own); opened returns the stream's number for wrote and closed.
    int opened(std::string page, std::int64_t nowMs) {
        std::lock_guard<std::mutex> hold(lock_);
        ever_ = true;
        open_[next_] = Stream{std::move(page), nowMs};
        return next_++;
    }
    // A write of the stream went through.
    void wrote(int id, std::int64_t nowMs) {
        std::lock_guard<std::mutex> hold(lock_);
        if (auto it = open_.find(id); it != open_.end()) it->second.wroteMs = nowMs;
    }
    void closed(int id, std::int64_t nowMs) {
        std::lock_guard<std::mutex> hold(lock_);
        if (open_.erase(id) != 0) lastGoneMs_ = std::max(lastGoneMs_, nowMs);
    }
    // The page said it is going ("/api/bye"): its streams no longer count, though the
    // server learns of their end only at its next write. Another page's streams still do.
    void left(std::string_view page, std::int64_t nowMs) {
        std::lock_guard<std::mutex> hold(lock_);
        if (std::erase_if(open_, [&](const auto& s) { return s.second.page == page; }) != 0)
            lastGoneMs_ = std::max(lastGoneMs_, nowMs);
    }
    WindowSeen seen(std::int64_t nowMs) const {
        std::lock_guard<std::mutex> hold(lock_);
        WindowSeen s{ever_, lastGoneMs_};
        for (const auto& [id, stream] : open_) {
            const std::int64_t w = stream.wroteMs;
            s.lastMs = std::max(s.lastMs, nowMs - w > kStreamStaleMs ? w : nowMs);
        }
        return s;
    }

  private:
    struct Stream {
        std::string page;
        std::int64_t wroteMs;  // its last write that went through
    };
    mutable std::mutex lock_;
    std::map<int, Stream> open_;
    int next_ = 0;
    bool ever_ = false;
    std::int64_t lastGoneMs_ = 0;
};

}  // namespace raz
