// The diagnosis: the hardware inventory from one PowerShell run, combined with the display, the
// registry, the power plan, the startup entries, the tweak status and the found games, and
// judged by the checks. Nothing is stored: every request gathers and judges afresh.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "diag/checks.hpp"
#include "winapi/desktop.hpp"

namespace raz::diag {

// Where runDiag gathers from; each is called once per diagnosis. The slow ones (inventory,
// powerScheme, status, startup, games) run at the same time on threads of their own.
struct DiagDeps {
    std::function<std::string()> inventory;  // the inventory script's output
    std::function<std::string()> powerScheme;
    std::function<std::optional<winapi::Screen>()> screen;
    std::function<std::optional<std::uint32_t>()> autoGameMode;
    std::function<nlohmann::json()> status;
    std::function<std::optional<StartupCount>()> startup;
    std::function<std::vector<FoundGame>()> games;
    std::function<std::string()> systemDrive;
    std::function<std::int64_t()> now;
    std::function<std::optional<std::int64_t>()> bootTime;
};

Inputs gather(const DiagDeps& sources);
// Never fails.
std::vector<Check> runDiag(const DiagDeps& sources);

}  // namespace raz::diag
