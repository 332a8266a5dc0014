#include "diag/diag.hpp"

#include <future>

namespace raz::diag {

Inputs gather(const DiagDeps& s) {
    // The slow sources (PowerShell, powercfg, the status with its own tool runs, the startup
    // listing, the game discovery) do not depend on each other: they run at the same time.
    auto inventory = std::async(std::launch::async, s.inventory);
    auto scheme = std::async(std::launch::async, s.powerScheme);
    auto status = std::async(std::launch::async, s.status);
    auto startup = std::async(std::launch::async, s.startup);
    auto games = std::async(std::launch::async, s.games);

    Inputs in;
    in.screen = s.screen();
    in.autoGameMode = s.autoGameMode();
    in.systemDrive = s.systemDrive();
    in.bootTime = s.bootTime();
    in.powerScheme = scheme.get();
    in.status = status.get();
    in.startup = startup.get();
    in.games = games.get();
    in.inv = parseInventory(inventory.get());
    in.now = s.now();
    return in;
}

std::vector<Check> runDiag(const DiagDeps& sources) {
    return evaluate(gather(sources));
}

}  // namespace raz::diag
