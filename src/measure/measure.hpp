// "Medir o ganho": a short, repeatable measurement of what the tweaks can change — how late a
// 1 ms timer wakes the thread, how steady a fixed piece of processor work is, how fast the
// system drive answers small reads — and how busy the other programs kept the machine
// meanwhile. Nothing on the PC is changed; the scratch file is removed on every path.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "measure/probe.hpp"
#include "measure/stats.hpp"

namespace raz::winapi {
class FileOps;
class Processes;
}  // namespace raz::winapi

namespace raz::measure {

// How much is measured. The full plan takes about 20 seconds on a slow PC (the time caps hold
// the timer and the drive steps where the counts would take longer); percent() shortens it.
struct Plan {
    int wakes = 5000;
    std::int64_t wakeUs = 1000;
    std::int64_t timerBudgetUs = 9'000'000;
    int cpuRounds = 200;
    int reads = 2000;
    std::int64_t diskBudgetUs = 6'000'000;
    std::uint64_t fileBytes = 32u << 20;
    std::uint64_t minFreeBytes = 1ull << 30;

    // The same plan with the counts, caps and file cut to pct percent (1..100); never fewer
    // than 20 samples a step, so that every block of the noise has a few.
    Plan percent(int pct) const;
};

// Figures in microseconds but the processor's spread (p90/p10, a ratio) and the load (percent).
struct TimerFigures {
    Figure p50, p99, max;
    bool operator==(const TimerFigures&) const = default;
};
struct CpuFigures {
    Figure med, spread;
    bool operator==(const CpuFigures&) const = default;
};
struct DiskFigures {
    Figure p50, p99;
    bool operator==(const DiskFigures&) const = default;
};

struct Measurement {
    std::int64_t quando = 0;           // Unix seconds
    std::vector<std::string> ajustes;  // the status keys applied at that moment
    TimerFigures timer;
    CpuFigures cpu;
    std::optional<DiskFigures> disco;  // absent when the drive step was skipped
    double carga = 0;                  // the other programs' share of the processor
    bool operator==(const Measurement&) const = default;
};

TimerFigures timerFigures(std::span<const double> lateness);
CpuFigures cpuFigures(std::span<const double> roundUs);
DiskFigures diskFigures(std::span<const double> readUs);

// The lateness of each wake-up of a timer asked to wake every plan.wakeUs, in microseconds
// (early counts as 0), until plan.wakes or the time cap.
Result<std::vector<double>> timerLateness(Probe& probe, Timer& timer, const Plan& plan);
// The time of each of plan.cpuRounds runs of one fixed piece of integer work, in microseconds.
std::vector<double> cpuRounds(Probe& probe, const Plan& plan);
// The fixed piece of work: a few milliseconds of integer arithmetic that no compiler folds.
std::uint64_t fixedWork(std::uint64_t seed);

// The drive step's samples; when it was skipped (too little free space) none, and why.
struct DiskRun {
    std::vector<double> readUs;
    std::string skipped;
};
// Reads at random blocks of a scratch file at path; the file is removed on every path.
Result<DiskRun> diskLatency(Probe& probe, winapi::FileOps& files, const std::string& folder,
                            const std::string& path, const Plan& plan);

// The other programs' share of the processor between two readings, in percent (0..100): the
// busy time of the machine less this program's own processor time, over the elapsed time.
struct LoadReading {
    std::int64_t idle = 0, kernel = 0, user = 0, own = 0;
};
LoadReading readLoad(winapi::Processes& procs);
double otherLoad(const LoadReading& before, const LoadReading& after);

// Everything the measurement runs on; emit tells the player what is happening.
struct MeasureDeps {
    Probe& probe;
    winapi::FileOps& files;
    winapi::Processes& procs;
    std::string folder;  // the app data folder, where the scratch file goes
    std::function<void(std::string_view kind, std::string_view text)> emit;
};
// The whole measurement (quando and ajustes are the caller's). Any failure stops it.
Result<Measurement> measure(MeasureDeps& ctx, const Plan& plan);

// A number as the page writes it: a decimal comma, `decimals` places.
std::string decimal(double value, int decimals);

}  // namespace raz::measure
