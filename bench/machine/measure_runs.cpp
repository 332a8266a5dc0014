// "Medir o ganho" measured: the measurement's own cost (wall time) and how much its figures
// move from run to run on an idle machine. Runs the whole measurement with the real Windows
// layer `runs` times (5 unless told) at `percent` of the full plan (100 unless told), its
// scratch file in the temporary folder, and prints every run's figures, then per figure the
// lowest, highest, mean and the spread (highest − lowest) / mean, and how many pairs of runs
// the comparison would call different ("melhor" or "pior"): on an unchanged machine, each
// is a verdict the player should never see.
// Usage (test machine): node bench/measure-runs.mjs [windows build folder] [runs] [percent]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "measure/measure.hpp"
#include "measure/stats.hpp"
#include "measure/win32/probe.hpp"
#include "winapi/win32/files.hpp"
#include "winapi/win32/processes.hpp"
#include "winapi/win32/win32.hpp"

namespace {

using namespace raz;

struct Row {
    const char* name;
    std::vector<double> values;
    std::vector<measure::Figure> figures;  // the figures the comparison judges; empty otherwise
};

// "timer.p99 (us)" -> "timer.p99".
std::string_view figureId(std::string_view name) {
    return name.substr(0, name.find(' '));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
    const int percent = argc > 2 ? std::clamp(_wtoi(argv[2]), 1, 100) : 100;
    wchar_t temp[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    std::string folder = winapi::win32::u8(std::wstring_view(temp, n));
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();

    measure::win32::RealProbe probe;
    winapi::win32::RealFiles files;
    winapi::win32::RealProcesses procs;
    measure::MeasureDeps ctx{probe, files, procs, folder,
                             [](std::string_view, std::string_view) {}};
    const measure::Plan plan = measure::Plan{}.percent(percent);

    std::vector<Row> rows;
    for (const char* name :
         {"wall (s)", "timer.p50 (us)", "timer.p99 (us)", "timer.max (us)", "cpu.med (us)",
          "cpu.spread", "disco.p50 (us)", "disco.p99 (us)", "carga (%)"})
        rows.push_back(Row{name, {}, {}});
    std::printf("measurement at %d%% of the full plan, %d runs\n", percent, runs);
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        auto m = measure::measure(ctx, plan);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!m) {
            std::printf("run %d failed: %s\n", i + 1, m.error().message.c_str());
            return 1;
        }
        const double disk50 = m->disco ? m->disco->p50.value : 0;
        const double disk99 = m->disco ? m->disco->p99.value : 0;
        const measure::Figure* judged[] = {nullptr,
                                           &m->timer.p50,
                                           &m->timer.p99,
                                           &m->timer.max,
                                           &m->cpu.med,
                                           &m->cpu.spread,
                                           m->disco ? &m->disco->p50 : nullptr,
                                           m->disco ? &m->disco->p99 : nullptr,
                                           nullptr};
        const double v[] = {wall,
                            m->timer.p50.value,
                            m->timer.p99.value,
                            m->timer.max.value,
                            m->cpu.med.value,
                            m->cpu.spread.value,
                            disk50,
                            disk99,
                            m->carga};
        std::printf("run %d:", i + 1);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            rows[k].values.push_back(v[k]);
            if (judged[k]) rows[k].figures.push_back(*judged[k]);
            std::printf(" %s=%.3f", rows[k].name, v[k]);
        }
        std::printf("\n");
    }
    std::printf("%-16s %12s %12s %12s %10s %16s\n", "figure", "lowest", "highest", "mean", "spread",
                "called different");
    for (const auto& r : rows) {
        const auto [lo, hi] = std::minmax_element(r.values.begin(), r.values.end());
        double mean = 0;
        for (double x : r.values) mean += x / double(r.values.size());
        std::string different = "-";
        if (!r.figures.empty()) {
            int pairs = 0, called = 0;
            for (std::size_t i = 0; i < r.figures.size(); ++i)
                for (std::size_t j = i + 1; j < r.figures.size(); ++j, ++pairs)
                    called += measure::verdictOf(r.figures[i], r.figures[j], false,
                                                 measure::floorShareOf(figureId(r.name))) !=
                              measure::Verdict::SemDiferenca;
            different = std::to_string(called) + " of " + std::to_string(pairs);
        }
        std::printf("%-16s %12.3f %12.3f %12.3f %9.1f%% %16s\n", r.name, *lo, *hi, mean,
                    mean > 0 ? (*hi - *lo) / mean * 100 : 0.0, different.c_str());
    }
    return 0;
}
