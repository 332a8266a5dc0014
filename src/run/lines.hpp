// Splits a command's output, as it arrives in pieces of any size, into lines: a line ends at
// a line feed, a carriage return directly before the line feed is dropped, and the last line
// may end without one.
//
// A line is held in a buffer that starts at 64 KiB and grows up to the line limit (1 MiB).
// A longer line is cut: its first 1 MiB is delivered as the line and the rest of it, up to
// the next line feed, is read and thrown away, so that the command can still write (and end)
// and the lines after it arrive as usual. Delivering the rest in 1 MiB pieces would flood the
// page with a text no one can read.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace raz::run {

class LineSplitter {
  public:
    static constexpr std::size_t kInitialBuffer = 64 * 1024;
    static constexpr std::size_t kMaxLine = 1024 * 1024;

    explicit LineSplitter(std::size_t maxLine = kMaxLine) : max_(maxLine) {}

    // Calls sink(std::string_view line) for every line completed by these bytes. A line that
    // lies whole inside the bytes is handed over without a copy.
    template <class Sink>
    void feed(std::string_view bytes, Sink&& sink) {
        while (!bytes.empty()) {
            const char* nl =
                static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
            const std::size_t len = nl ? static_cast<std::size_t>(nl - bytes.data()) : bytes.size();
            if (skipping_) {
                if (!nl) return;
                skipping_ = false;
            } else if (nl && buf_.empty() && len <= max_ + 1) {
                sink(complete(bytes.substr(0, len)));
            } else {
                const std::size_t taken = hold(bytes.substr(0, len));
                if (nl && taken == len) {
                    sink(complete(buf_));
                    buf_.clear();
                } else if (nl || buf_.size() > max_) {
                    // Longer than the limit: deliver the first part, skip the rest.
                    sink(std::string_view(buf_).substr(0, max_));
                    buf_.clear();
                    skipping_ = !nl;
                }
            }
            if (!nl) return;
            bytes.remove_prefix(len + 1);
        }
    }

    // The last line, when the output did not end with a line feed.
    template <class Sink>
    void finish(Sink&& sink) {
        if (!buf_.empty()) sink(std::string_view(buf_).substr(0, max_));
        buf_.clear();
        skipping_ = false;
    }

  private:
    // The line without the carriage return before its line feed, cut to the limit. A line of
    // max_ + 1 bytes is either max_ bytes and that carriage return, or too long by one.
    std::string_view complete(std::string_view line) const {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line.substr(0, max_);
    }
    // Keeps up to max_ + 1 bytes of the line being read; returns how many of these it kept.
    std::size_t hold(std::string_view part);

    std::size_t max_;
    std::string buf_;
    bool skipping_ = false;
};

}  // namespace raz::run
