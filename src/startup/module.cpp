#include "startup/module.hpp"

#include "server/frame.hpp"
#include "status/status.hpp"

namespace raz::startup {

server::ordered_json itemJson(const StartupItem& item) {
    server::ordered_json j = server::ordered_json::object();
    j["name"] = item.name;
    j["cmd"] = item.cmd;
    j["loc"] = item.loc;
    j["enabled"] = item.enabled;
    j["safe"] = item.safe;
    j["device"] = item.device;
    return j;
}

void registerStartupAPI(server::Routes& routes, const Entries& entries,
                        std::function<void()> invalidate) {
    routes.add("/api/startup", [&entries](const server::Request&, server::Response& res) {
        server::ordered_json items;  // null unless there is an entry
        for (const auto& item : entries.list()) items.push_back(itemJson(item));
        server::writeJSON(res, server::ordered_json{{"items", std::move(items)}});
    });
    routes.add("/api/startup/toggle", [&entries, invalidate = std::move(invalidate)](
                                          const server::Request& req, server::Response& res) {
        const auto r =
            entries.toggleListed(req.param("name"), req.param("loc"), req.param("on") == "1");
        invalidate();
        server::ordered_json reply{{"ok", bool(r)}};
        if (!r) reply["error"] = r.error().message;
        server::writeJSON(res, reply);
    });
}

StartupModule::StartupModule(const Services& s) : entries_(s.reg, s.fileQueries, s.sys) {}

void StartupModule::join(Wiring& w) {
    status::TweakStatus& status = w.status;
    registerStartupAPI(w.routes, entries_, [&status] { status.invalidate(); });
}

}  // namespace raz::startup
