// One capture of a game's frames: the session runs for the seconds asked (30, 60 or 120) while
// the player plays, the page is told the time left, and the session stops on every path: at
// the end, when the game closed, when no present of the game came in the first seconds, and
// when anything failed. Nothing is loaded into the game.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "fps/figures.hpp"
#include "fps/trace.hpp"

namespace raz::fps {

inline constexpr int kDurations[] = {30, 60, 120};
inline constexpr int kDefaultSeconds = 60;
// No present of the game within this many seconds: nothing can be measured.
inline constexpr int kFirstPresentSeconds = 5;
inline constexpr std::size_t kChartPoints = 240;

struct CaptureDeps {
    FrameTrace& trace;
    Clock& clock;
    // The game's processes running now (its executables, or those under its folder).
    std::function<std::vector<std::uint32_t>()> gamePids;
    // Every process id running now (a cheap snapshot: is the game still there).
    std::function<std::vector<std::uint32_t>()> runningPids;
    std::function<void(std::string_view kind, std::string_view text)> emit;
};

struct Captured {
    FrameFigures figures;
    std::vector<double> chart;  // frame times in ms, at most kChartPoints
    std::size_t frames = 0;
    double seconds = 0;  // the time the frames cover
    int asked = 0;
    Api api = Api::None;
    std::uint32_t pid = 0;
    bool cut = false;     // events or buffers lost, or more frames than the buffer holds
    bool closed = false;  // the game closed before the end
    bool operator==(const Captured&) const = default;
};

// Why nothing was measured is the error, in one line.
Result<Captured> capture(CaptureDeps& deps, int seconds,
                         std::size_t maxFrames = PresentTally::kDefaultFrames);

}  // namespace raz::fps
