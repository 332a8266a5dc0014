#include "diag/module.hpp"

#include "games/catalogue.hpp"
#include "games/discovery.hpp"
#include "run/command.hpp"
#include "server/frame.hpp"
#include "startup/startup.hpp"
#include "status/status.hpp"
#include "winapi/desktop.hpp"
#include "winapi/registry.hpp"
#include "winapi/system.hpp"

namespace raz::diag {

DiagDeps realDeps(const Services& s, status::TweakStatus& status, games::Discovery& discovery,
                  startup::Entries& startup) {
    DiagDeps src;
    src.inventory = [&runner = s.runner] {
        return run::runPS(runner, inventoryScript(), kInventoryLimit);
    };
    src.powerScheme = [&runner = s.runner] {
        return runner.outputOf(run::hidden("powercfg.exe", {"/getactivescheme"}));
    };
    src.screen = [&display = s.desktop] { return winapi::primaryScreen(display); };
    src.autoGameMode = [&reg = s.reg] {
        return winapi::regDword(reg, winapi::Root::CurrentUser, "Software\\Microsoft\\GameBar",
                                "AutoGameModeEnabled");
    };
    src.status = [&status] { return *status.status(); };
    src.startup = [&startup]() -> std::optional<StartupCount> {
        const auto items = startup.read();
        if (!items) return std::nullopt;
        StartupCount n;
        for (const auto& item : *items) {
            if (!item.enabled) continue;
            ++n.on;
            if (item.safe) ++n.safeOn;
        }
        return n;
    };
    src.games = [&discovery] {
        std::vector<FoundGame> found;
        const auto paths = discovery.gamePaths();
        const auto& names = games::gameNames();
        for (const auto& [id, path] : *paths) {
            auto it = names.find(id);
            found.push_back({it != names.end() ? it->second : id, path});
        }
        return found;
    };
    src.systemDrive = [&sys = s.sys] { return winapi::systemDrive(sys).value_or(""); };
    src.now = [&clock = s.clock] { return clock.nowUnix(); };
    src.bootTime = [&sys = s.sys, &clock = s.clock] {
        return std::optional<std::int64_t>(winapi::bootTime(clock, sys));
    };
    return src;
}

DiagModule::DiagModule(const Services& services, games::Discovery& discovery,
                       startup::Entries& startup)
    : services_(services), discovery_(discovery), startup_(startup) {}

void DiagModule::join(Wiring& w) {
    w.routes.add("/api/diag", [src = realDeps(services_, w.status, discovery_, startup_)](
                                  const server::Request&, server::Response& res) {
        server::writeJSON(res, server::ordered_json{{"checks", checksJson(runDiag(src))}});
    });
    w.routes.add("/api/net", [this](const server::Request&, server::Response& res) {
        auto results = server::ordered_json::array();
        for (const auto& r : netTest(netEndpoints(), services_.connector, services_.clock))
            results.push_back(toJson(r));
        server::writeJSON(res, server::ordered_json{{"results", results}});
    });
}

}  // namespace raz::diag
