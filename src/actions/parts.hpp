// The operations of other parts of the program that the catalogue's actions run. Each of those
// parts implements its interface and App::addModules hands it to the actions part, so a part
// that is missing or misnamed is a compile error rather than a step that fails when it runs.
#pragma once

#include <string_view>

#include "core/result.hpp"
#include "run/command.hpp"

namespace raz::actions {

// Cleanup, memory and Game Mode (gamemode/).
class GameModeSteps {
  public:
    virtual Status limparShaders(const run::Emitter& emit) = 0;    // "shader_cache"
    virtual Status limparShaderCS2(const run::Emitter& emit) = 0;  // "cs2_shader"
    virtual Status limparTemp(const run::Emitter& emit) = 0;       // "limpar_temp"
    virtual Status limparFiveM(const run::Emitter& emit) = 0;      // "limpar_fivem"
    virtual Status fecharProgramas(const run::Emitter& emit) = 0;  // "fechar_bg"
    virtual Status liberarRAM(const run::Emitter& emit) = 0;       // "liberar_ram"
    virtual Status modoJogoOn(const run::Emitter& emit) = 0;       // "modo_jogo"
    virtual Status modoJogoOff(const run::Emitter& emit) = 0;      // "modo_jogo_off"
    // "desfazer": the Game Mode state goes (the power plan stays as it is); says nothing.
    virtual void apagarModoJogo() = 0;

  protected:
    ~GameModeSteps() = default;
};

// The startup programs (startup/).
class StartupSteps {
  public:
    virtual Status desligarStartupSeguros(const run::Emitter& emit) = 0;  // "startup_off"

  protected:
    ~StartupSteps() = default;
};

// The games (games/).
class GameSteps {
  public:
    // A game's graphics preset ("graficos_leves" applies GTA V's).
    virtual Status gfxApply(std::string_view game, const run::Emitter& emit) = 0;
    // Every per-game setting undone ("desfazer").
    virtual Status desfazerJogos(const run::Emitter& emit) = 0;

  protected:
    ~GameSteps() = default;
};

// What this program applied, and putting it back (restore/).
class AppliedSteps {
  public:
    // "desfazer": every tweak applied here undone, back to what the PC had before where that
    // was saved; a tweak never applied here is left as it is.
    virtual Status desfazerAplicados(const run::Emitter& emit) = 0;

  protected:
    ~AppliedSteps() = default;
};

// What the catalogue is given of the other parts.
struct CatalogueDeps {
    GameModeSteps& gameMode;
    StartupSteps& startup;
    GameSteps& games;
    AppliedSteps& applied;
};

}  // namespace raz::actions
