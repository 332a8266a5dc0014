// The games as a part of the program. It owns the discovery of installed games (and its cache),
// so that the games page, the per-game settings, the diagnosis and the cleanup reach one
// discovery lock and one cached answer; the graphics presets, the per-game settings, the
// refresh-rate trial and the games page's routes.
#pragma once

#include "core/module.hpp"
#include "games/discovery.hpp"
#include "games/hz.hpp"
#include "games/presets.hpp"
#include "games/toggles.hpp"

namespace raz::games {

class GamesModule final : public Module {
  public:
    explicit GamesModule(const Services& services, StartTimer timers = threadTimer);
    void join(Wiring& wiring) override;

    Discovery& discovery() { return discovery_; }

  private:
    Discovery discovery_;
    Graphics graphics_;
    Toggles toggles_;
    winapi::Desktop& desktop_;
    HzTrial hz_;
};

}  // namespace raz::games
