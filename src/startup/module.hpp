// The startup programs as a part of the program: the page's two routes, the "startup_off" step
// (actions::StartupSteps) and the entries the other parts read and switch.
#pragma once

#include <functional>

#include "actions/parts.hpp"
#include "core/module.hpp"
#include "server/json.hpp"
#include "startup/startup.hpp"

namespace raz::server {
struct Routes;
}

namespace raz::startup {

// {"name", "cmd", "loc", "enabled", "safe"}, in that order.
server::ordered_json itemJson(const StartupItem& item);

// "/api/startup": {"items": [...]} (null when there is no entry); "/api/startup/toggle" with
// "name", "loc" and "on" (only "1" switches on): {"ok": true} or {"ok": false, "error": ...},
// with invalidate called after every switch, whether or not it was written.
void registerStartupAPI(server::Routes& routes, const Entries& entries,
                        std::function<void()> invalidate);

class StartupModule final : public Module, public actions::StartupSteps {
  public:
    explicit StartupModule(const Services& services);
    void join(Wiring& wiring) override;

    Status desligarStartupSeguros(const run::Emitter& emit) override {
        return entries_.desligarStartupSeguros(emit);
    }
    Entries& entries() { return entries_; }

  private:
    Entries entries_;
};

}  // namespace raz::startup
