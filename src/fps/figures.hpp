// "FPS no jogo": the figures of one capture of a game's frames and the verdict between two
// captures. Plain functions over frame times (milliseconds, in the order presented), so the
// same frames always give the same figures; the spread and the verdict are those of "Medir o
// ganho" (measure/stats.hpp), each figure with its noise over the fifths of the capture.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "measure/stats.hpp"

namespace raz::fps {

using measure::Figure;

// A stutter: a frame longer than this many times the capture's median frame time, and at least
// kStutterMinMs long.
inline constexpr double kStutterFactor = 2.5;
inline constexpr double kStutterMinMs = 20.0;
// Fewer frames than this tell nothing: no figure is made of them.
inline constexpr std::size_t kMinFrames = 60;

// "1% low" here is the 99th-percentile frame time turned into FPS: 99 % of the frames came
// faster than that rate. "0.1% low" is the same at the 99.9th percentile.
double averageFps(std::span<const double> frameMs);
double low1Fps(std::span<const double> frameMs);
double low01Fps(std::span<const double> frameMs);
double medianMs(std::span<const double> frameMs);
double p99Ms(std::span<const double> frameMs);
// Stutters per thousand frames, against the median of the frames given.
double stuttersPerMille(std::span<const double> frameMs);
std::size_t stutterCount(std::span<const double> frameMs);

struct FrameFigures {
    Figure media, low1, low01, mediana, p99, travadas;  // travadas: per thousand frames
    std::size_t stutters = 0;                           // the count the page shows
    bool operator==(const FrameFigures&) const = default;
};
// The figures with their noise, rounded as they are kept (FPS and ms to 0.1).
FrameFigures frameFigures(std::span<const double> frameMs);

// At most points frame times for the page's chart: each point the longest frame of its stretch,
// so a hitch shows however long the capture.
std::vector<double> chartPoints(std::span<const double> frameMs, std::size_t points);

// One figure of a comparison: its id, whether more is better, and how much it must move beyond
// both captures' noise before a change is claimed (a share of the smaller value; never judged
// for the 0.1% low, a few frames of a capture).
struct FigureRule {
    std::string_view id;
    bool higherBetter;
    double floorShare;
};
inline constexpr FigureRule kRules[] = {
    {"media", true, 0.05},    {"low1", true, 0.10}, {"low01", true, measure::kNeverJudged},
    {"mediana", false, 0.05}, {"p99", false, 0.10}, {"travadas", false, 0.25},
};
const Figure& figureById(const FrameFigures& f, std::string_view id);

enum class Verdict { Melhorou, Piorou, SemDiferenca };
std::string_view verdictText(Verdict v);
// The verdict of "Medir o ganho" between two captures' figure, turned for a figure where more
// is better.
Verdict verdictOf(Figure first, Figure latest, const FigureRule& rule);

}  // namespace raz::fps
