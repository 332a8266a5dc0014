// The diagnosis as a part of the program: "/api/diag" and the connection test "/api/net".
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/module.hpp"
#include "diag/diag.hpp"
#include "diag/net.hpp"

namespace raz::games {
class Discovery;
}
namespace raz::startup {
class Entries;
}

namespace raz::diag {

// The inventory runs PowerShell's CIM and storage queries, which take seconds on a slow PC;
// one that is stuck is ended at this limit and its (incomplete) output counts as no inventory.
inline constexpr std::chrono::milliseconds kInventoryLimit = std::chrono::seconds(60);

// The real sources of a diagnosis: the inventory script and powercfg through the runner, the
// display, the registry, the tweak status, the startup entries and the found games.
DiagDeps realDeps(const Services& services, status::TweakStatus& status,
                  games::Discovery& discovery, startup::Entries& startup);

class DiagModule final : public Module {
  public:
    DiagModule(const Services& services, games::Discovery& discovery, startup::Entries& startup);
    void join(Wiring& wiring) override;

  private:
    Services services_;
    games::Discovery& discovery_;
    startup::Entries& startup_;
};

}  // namespace raz::diag
