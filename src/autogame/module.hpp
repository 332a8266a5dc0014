// Game Mode that switches itself, as a part of the program: the option's file, the sampler's
// pictures handed to a thread of its own, and the routes "/api/auto" and "/api/auto/atividade".
#pragma once

#include <mutex>
#include <string>

#include "appdata/appdata.hpp"
#include "autogame/autojogo.hpp"
#include "core/module.hpp"

namespace raz::actions {
class ActionsModule;
}
namespace raz::gamemode {
class GameModeModule;
}
namespace raz::monitor {
class Vigia;
}

namespace raz::autogame {

inline constexpr std::string_view kArquivo = "autojogo.json";

// The option as its file says: a missing, large or damaged file is off.
bool lerOpcao(const appdata::AppData& folder);
Status gravarOpcao(const appdata::AppData& folder, bool on);

class AutoGameModule final : public Module {
  public:
    // The sampler's pictures, the actions it runs and Game Mode's step and reading.
    AutoGameModule(const Services& services, monitor::Vigia& vigia, actions::ActionsModule& actions,
                   gamemode::GameModeModule& gameMode);

    void join(Wiring& wiring) override;
    void start() override { entrega_.iniciar(); }
    // Whether the option is on: a closed window then leaves the program running.
    bool ligado() const { return auto_.ligado(); }
    // The program is ending: AutoGame::encerrar.
    void encerrar() { auto_.encerrar(); }

  private:
    appdata::AppData folder_;
    std::mutex optionLock_;  // one change of the option and its file at a time
    gamemode::GameModeModule& gameMode_;
    AutoGame auto_;
    Handoff entrega_{auto_};  // declared last: its thread ends first
};

}  // namespace raz::autogame
