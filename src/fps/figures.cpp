/*
 * Computes the figures of a capture from its frame times, thins the frames out for a chart, and
 * judges two captures against each other. frameFigures() passes each small figure function to
 * measure::figureOf(), which calls it to get the value and its noise; that is why they all take
 * just a span. Nothing here keeps state.
 */
#include "fps/figures.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace raz::fps {

namespace {

// 0 stands for no rate, and keeps a zero frame time from dividing.
double fpsOf(double ms) {
    return ms > 0 ? 1000.0 / ms : 0;
}

Figure rounded(Figure f) {
    auto r = [](double v) { return std::round(v * 10) / 10; };
    return {r(f.value), r(f.noise)};
}

}  // namespace

// Frames over total time, not the mean of the single rates: 10 ms and 30 ms give 2000 / 40 = 50
// FPS, where the mean of 100 and 33.3 would be 66.7.
double averageFps(std::span<const double> frameMs) {
    const double total = std::accumulate(frameMs.begin(), frameMs.end(), 0.0);
    return total > 0 ? 1000.0 * double(frameMs.size()) / total : 0;
}

// The slow frames sit at the high end of the frame times, hence the 99th percentile: 20 ms there
// gives 50 FPS.
double low1Fps(std::span<const double> frameMs) {
    return fpsOf(measure::percentile(frameMs, 99));
}

double low01Fps(std::span<const double> frameMs) {
    return fpsOf(measure::percentile(frameMs, 99.9));
}

double medianMs(std::span<const double> frameMs) {
    return measure::median(frameMs);
}

double p99Ms(std::span<const double> frameMs) {
    return measure::percentile(frameMs, 99);
}

// The fixed minimum rules at high frame rates: a median of 6 ms gives 15, so the limit is 20 ms; a
// median of 16 ms gives 40 ms. A frame exactly at the limit is not counted.
std::size_t stutterCount(std::span<const double> frameMs) {
    const double limit = std::max(kStutterFactor * measure::median(frameMs), kStutterMinMs);
    return static_cast<std::size_t>(
        std::count_if(frameMs.begin(), frameMs.end(), [limit](double ms) { return ms > limit; }));
}

double stuttersPerMille(std::span<const double> frameMs) {
    return frameMs.empty() ? 0 : 1000.0 * double(stutterCount(frameMs)) / double(frameMs.size());
}

FrameFigures frameFigures(std::span<const double> frameMs) {
    using measure::figureOf;
    FrameFigures f;
    f.media = rounded(figureOf(frameMs, averageFps));
    f.low1 = rounded(figureOf(frameMs, low1Fps));
    f.low01 = rounded(figureOf(frameMs, low01Fps));
    f.mediana = rounded(figureOf(frameMs, medianMs));
    f.p99 = rounded(figureOf(frameMs, p99Ms));
    f.travadas = rounded(figureOf(frameMs, stuttersPerMille));
    // The exact count is kept beside the rate, which rounding can hide: 1 stutter in 30000 frames
    // is 0.03 per thousand, stored as 0.
    f.stutters = stutterCount(frameMs);
    return f;
}

std::vector<double> chartPoints(std::span<const double> frameMs, std::size_t points) {
    std::vector<double> out;
    if (frameMs.empty() || points == 0) return out;
    const std::size_t n = std::min(points, frameMs.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Integer bounds that cover every frame once: 10 frames in 4 points split at 0, 2, 5, 7
        // and 10. As n is at most the frame count, no stretch is empty and max_element has
        // something to point at.
        const std::size_t from = i * frameMs.size() / n, to = (i + 1) * frameMs.size() / n;
        const double longest = *std::max_element(frameMs.begin() + from, frameMs.begin() + to);
        out.push_back(std::round(longest * 10) / 10);
    }
    return out;
}

// An id that matches none of the others yields travadas, so a new rule in kRules needs its own
// line here.
const Figure& figureById(const FrameFigures& f, std::string_view id) {
    if (id == "media") return f.media;
    if (id == "low1") return f.low1;
    if (id == "low01") return f.low01;
    if (id == "mediana") return f.mediana;
    if (id == "p99") return f.p99;
    return f.travadas;
}

std::string_view verdictText(Verdict v) {
    switch (v) {
        case Verdict::Melhorou:
            return "melhorou";
        case Verdict::Piorou:
            return "piorou";
        case Verdict::SemDiferenca:
            break;
    }
    return "sem diferença medível";
}

// For FPS going from 60 to 72 the call becomes (72, 60), a fall where less is better, so a change
// beyond the margin reads as Melhorou.
Verdict verdictOf(Figure first, Figure latest, const FigureRule& rule) {
    // "Medir o ganho" judges figures where less is better; for more-is-better the two captures
    // change places, which its margin (symmetric in the two) allows. No load is weighed here.
    const auto v = rule.higherBetter ? measure::verdictOf(latest, first, false, rule.floorShare)
                                     : measure::verdictOf(first, latest, false, rule.floorShare);
    switch (v) {
        case measure::Verdict::Melhor:
            return Verdict::Melhorou;
        case measure::Verdict::Pior:
            return Verdict::Piorou;
        case measure::Verdict::SemDiferenca:
            break;
    }
    return Verdict::SemDiferenca;
}

}  // namespace raz::fps
