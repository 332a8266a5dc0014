// How a part of the program joins it. Each subsystem folder offers one Module; the App builds
// them in order (one line each, given the services and the other parts it uses), lets each add
// its routes, actions and status keys, then starts their background work once the server is up.
#pragma once

#include "core/services.hpp"

namespace raz {

namespace server {
struct Routes;
}
namespace actions {
class ActionTable;
}
namespace status {
class TweakStatus;
}

// Where a part adds what it offers.
struct Wiring {
    server::Routes& routes;
    actions::ActionTable& actions;
    status::TweakStatus& status;
};

class Module {
  public:
    virtual ~Module() = default;
    // Adds the part's routes, actions and status keys; called once, before the server starts.
    virtual void join(Wiring& wiring) = 0;
    // Starts the part's background work, once the server is up.
    virtual void start() {}
};

}  // namespace raz
