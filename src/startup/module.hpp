// The startup programs as a part of the program: the page's two routes and the "startup_off"
// step.
#pragma once

#include <functional>

#include "core/module.hpp"
#include "server/json.hpp"
#include "startup/startup.hpp"

namespace raz::server {
struct Routes;
}

namespace raz::startup {

// What the listing and the switches read and write.
struct Sources {
    winapi::Registry& reg;
    winapi::FileQueries& files;
    winapi::System& sys;
};

// {"name", "cmd", "loc", "enabled", "safe"}, in that order.
server::ordered_json itemJson(const StartupItem& item);

// "/api/startup": {"items": [...]} (null when there is no entry); "/api/startup/toggle" with
// "name", "loc" and "on" (only "1" switches on): {"ok": true} or {"ok": false, "error": ...},
// with invalidate called after every switch, whether or not it was written.
void registerStartupAPI(server::Routes& routes, Sources src, std::function<void()> invalidate);

class StartupModule final : public Module {
  public:
    explicit StartupModule(const Services& services);
    void join(Wiring& wiring) override;

  private:
    Sources src_;
};

}  // namespace raz::startup
