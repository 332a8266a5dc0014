// Cleanup and Game Mode as a part of the program: the shader-cache, program-closing, memory
// and Game Mode operations that the catalogue's actions run (actions::GameModeSteps), the
// deletion of the Game Mode state that "desfazer" runs, the automatic Game Mode's step and
// reading, the status key "modojogo" and the names of the programs it closes
// ("/api/modojogo/programas").
#pragma once

#include <cstdint>

#include "actions/parts.hpp"
#include "core/module.hpp"
#include "gamemode/machine.hpp"

namespace raz::games {
class Discovery;
}
namespace raz::monitor {
class MonitorModule;
}

namespace raz::gamemode {

class GameModeModule final : public Module, public actions::GameModeSteps {
  public:
    // The monitor says which programs are open and notes the ones Game Mode closes.
    GameModeModule(const Services& services, games::Discovery& discovery,
                   monitor::MonitorModule& monitor);
    void join(Wiring& wiring) override;

    Status limparShaders(const Emitter& emit) override;
    Status limparShaderCS2(const Emitter& emit) override;
    Status limparTemp(const Emitter& emit) override;
    Status limparFiveM(const Emitter& emit) override;
    Status fecharProgramas(const Emitter& emit) override;
    Status liberarRAM(const Emitter& emit) override;
    Status modoJogoOn(const Emitter& emit) override;
    Status modoJogoOff(const Emitter& emit) override;
    void apagarModoJogo() override;

    // "modo_jogo" for a game that started: no launcher is closed.
    Status modoJogoAuto(const Emitter& emit);
    // Unix seconds since Game Mode went on, 0 while off.
    std::int64_t modoJogoDesde() const;

  private:
    GameModeDeps deps_;
};

}  // namespace raz::gamemode
