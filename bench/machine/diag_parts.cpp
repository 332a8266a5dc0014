// Where the seconds of a diagnosis go, in the test machine with the real Windows layer: each
// source of runDiag alone (the inventory PowerShell run, powercfg, the tweak status computed
// afresh, the startup listing, a fresh game discovery, the display and the registry read),
// then the whole runDiag, whose slow sources run at the same time. Medians of N runs, in ms.
// Usage (in the prefix, with the stand-ins installed): diag_parts.exe [N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diag/module.hpp"
#include "games/discovery.hpp"
#include "main/win32/platform.hpp"
#include "run/scripts.hpp"
#include "startup/startup.hpp"
#include "status/status.hpp"

namespace {

using namespace raz;

double medianMs(int n, const std::function<void()>& fn) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int n = argc > 1 ? std::max(1, _wtoi(argv[1])) : 9;
    app::win32::RealPlatform real;
    auto& sys = real.sys;
    auto& reg = real.reg;
    auto& runner = real.runner;
    auto& files = real.files;
    Clock& clock = real.platform.clock;
    ProcessState state;
    state.appDir = sys.env("TEMP") + "\\raz-diag-bench";
    run::ScriptFolder scripts(files, state.appDir + "\\s_bench", [] { return std::string(); });
    const Services s{real.platform, state, scripts};
    status::TweakStatus status(status::StatusDeps{reg, runner, sys, clock, {files, state.appDir}});
    auto env = [&sys](const std::string& name) { return sys.env(name); };
    auto discovery =
        std::make_unique<games::Discovery>(games::DiscoveryDeps{files, reg, env, clock});

    // Every run starts cold: no cached status, no cached discovery.
    auto fresh = [&] {
        status.invalidate();
        discovery =
            std::make_unique<games::Discovery>(games::DiscoveryDeps{files, reg, env, clock});
    };
    startup::Entries startup(reg, files, sys);
    auto sources = [&] { return diag::realDeps(s, status, *discovery, startup); };

    struct Part {
        const char* name;
        std::function<void(const diag::DiagDeps&)> run;
    };
    const std::vector<Part> parts = {
        {"inventory (PowerShell run)", [](auto& src) { (void)src.inventory(); }},
        {"powercfg /getactivescheme", [](auto& src) { (void)src.powerScheme(); }},
        {"tweak status, computed afresh", [](auto& src) { (void)src.status(); }},
        {"startup entries", [](auto& src) { (void)src.startup(); }},
        {"game discovery, fresh", [](auto& src) { (void)src.games(); }},
        {"display + registry + environment",
         [](auto& src) {
             (void)src.screen();
             (void)src.autoGameMode();
             (void)src.systemDrive();
             (void)src.bootTime();
         }},
    };
    double slowest = 0;
    for (const auto& p : parts) {
        const double ms = medianMs(n, [&] {
            fresh();
            p.run(sources());
        });
        slowest = std::max(slowest, ms);
        std::printf("%-40s %9.1f ms\n", p.name, ms);
    }
    std::size_t findings = 0;
    const double whole = medianMs(n, [&] {
        fresh();
        findings = diag::runDiag(sources()).size();
    });
    std::printf("%-40s %9.1f ms  %.2fx the slowest part (%zu findings)\n", "runDiag, whole", whole,
                whole / slowest, findings);
    return 0;
}
