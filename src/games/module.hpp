// The games as a part of the program. It owns the discovery of installed games (and its cache),
// so that the games page, the per-game settings, the diagnosis and the cleanup reach one
// discovery lock and one cached answer; the graphics presets, the per-game settings, the
// refresh-rate trial and the games page's routes. The catalogue runs its preset and its undo
// (actions::GameSteps); the presets ask the monitor which programs are open.
#pragma once

#include "actions/parts.hpp"
#include "core/module.hpp"
#include "games/discovery.hpp"
#include "games/hz.hpp"
#include "games/presets.hpp"
#include "games/toggles.hpp"

namespace raz::monitor {
class OpenPrograms;
}

namespace raz::games {

class GamesModule final : public Module, public actions::GameSteps {
  public:
    GamesModule(const Services& services, monitor::OpenPrograms& open,
                StartTimer timers = threadTimer);
    void join(Wiring& wiring) override;

    Status gfxApply(std::string_view game, const run::Emitter& emit) override {
        return graphics_.gfxApply(game, emit);
    }
    Status desfazerJogos(const run::Emitter& emit) override { return toggles_.desfazerJogos(emit); }

    Discovery& discovery() { return discovery_; }

  private:
    Discovery discovery_;
    Graphics graphics_;
    Toggles toggles_;
    winapi::Desktop& desktop_;
    HzTrial hz_;
};

}  // namespace raz::games
