// The action catalogue: every action id the page can run, with its steps, built once at
// start and read-only afterwards; and the two id patterns of the games subsystem.
#pragma once

#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "actions/step.hpp"

namespace raz::actions {

// Operations of other subsystems that actions call. Each is connected where the program is
// put together; one left empty gives a step that fails with kNotYet.
struct Hooks {
    StepFn limparShaders, limparShaderCS2, fecharProgramas, liberarRAM;
    StepFn modoJogoOn, modoJogoOff;
    StepFn desligarStartupSeguros, desfazerJogos;
    // game id, toggle kind ("prio", "gpu" or "fso"), on
    std::function<Status(const std::string&, const std::string&, bool, const Emitter&)> gameToggle;
    // game id
    std::function<Status(const std::string&, const Emitter&)> gfxApply, gfxRestore;
};

inline constexpr std::string_view kNotYet = "ainda não disponível nesta versão";

class Catalogue {
  public:
    Catalogue(const Env& env, Hooks hooks);
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // The steps of a catalogue id, else of a per-game toggle or graphics preset id;
    // nullopt when the id is none of these.
    std::optional<Steps> stepsFor(std::string_view id) const;
    const std::map<std::string, Steps, std::less<>>& table() const { return table_; }

  private:
    std::map<std::string, Steps, std::less<>> table_;
    Hooks hooks_;
    std::regex gameToggleId_;
    std::regex gfxId_;
};

}  // namespace raz::actions
