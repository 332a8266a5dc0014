// The games as a part of the program. It owns the discovery of installed games (and its cache),
// so that the games page, the per-game settings, the diagnosis and the cleanup reach one
// discovery lock and one cached answer.
#pragma once

#include "core/module.hpp"
#include "games/discovery.hpp"

namespace raz::games {

class GamesModule final : public Module {
  public:
    explicit GamesModule(const Services& services);
    void join(Wiring& wiring) override;

    Discovery& discovery() { return discovery_; }

  private:
    Discovery discovery_;
};

}  // namespace raz::games
