// What the parts of a program of fakes join, put together as the App does it: the action table,
// the tweak status (over the services' registry, runner, system and clock, its records in
// appDir), the frame, the router and its routes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/action_table.hpp"
#include "actions/parts.hpp"
#include "core/module.hpp"
#include "server/frame.hpp"
#include "server/json.hpp"
#include "status/status.hpp"

namespace raz::fakes {

// The other parts' operations that the catalogue runs, for a program of fakes without those
// parts: each call is noted in `calls` by the operation's name (a preset with its game) and
// succeeds without a word.
struct FakeParts final : actions::GameModeSteps, actions::StartupSteps, actions::GameSteps {
    std::vector<std::string> calls;

    actions::CatalogueDeps deps() { return {*this, *this, *this}; }

    Status limparShaders(const run::Emitter&) override { return noted("limparShaders"); }
    Status limparShaderCS2(const run::Emitter&) override { return noted("limparShaderCS2"); }
    Status fecharProgramas(const run::Emitter&) override { return noted("fecharProgramas"); }
    Status liberarRAM(const run::Emitter&) override { return noted("liberarRAM"); }
    Status modoJogoOn(const run::Emitter&) override { return noted("modoJogoOn"); }
    Status modoJogoOff(const run::Emitter&) override { return noted("modoJogoOff"); }
    void apagarModoJogo() override { (void)noted("apagarModoJogo"); }
    Status desligarStartupSeguros(const run::Emitter&) override {
        return noted("desligarStartupSeguros");
    }
    Status gfxApply(std::string_view game, const run::Emitter&) override {
        return noted("gfxApply " + std::string(game));
    }
    Status desfazerJogos(const run::Emitter&) override { return noted("desfazerJogos"); }

  private:
    Status noted(std::string name) {
        calls.push_back(std::move(name));
        return {};
    }
};

struct FakeWiring {
    // info: the tweak status dictionary of "/api/info".
    FakeWiring(const Services& s, std::string appDir, std::function<server::json()> info = {})
        : status{status::Sources{s.reg, s.runner, s.sys, s.clock, {s.files, std::move(appDir)}}},
          frame{s.state, s.clock, s.sys, std::move(info)} {}
    FakeWiring(const FakeWiring&) = delete;
    FakeWiring& operator=(const FakeWiring&) = delete;

    actions::ActionTable actions;
    status::TweakStatus status;
    server::Frame frame;
    server::Router router;
    server::Routes routes{router, frame};
    Wiring wiring{routes, actions, status};
};

}  // namespace raz::fakes
