#include "gamemode/module.hpp"

#include "gamemode/cleanup.hpp"
#include "gamemode/gamemode.hpp"
#include "games/discovery.hpp"
#include "monitor/module.hpp"
#include "server/frame.hpp"
#include "server/json.hpp"
#include "status/status.hpp"

namespace raz::gamemode {

GameModeModule::GameModeModule(const Services& s, games::Discovery& discovery,
                               monitor::MonitorModule& monitor)
    : deps_{s.runner,
            s.sys,
            s.clock,
            s.files,
            s.desktop,
            s.state.appDir,
            [&open = monitor.openPrograms()] { return open.names(); },
            [&vigia = monitor.vigia()](std::string_view name) { vigia.marcarFechado(name); },
            [&discovery] { return discovery.steamLibraries(); }} {}

Status GameModeModule::limparShaders(const Emitter& emit) {
    return gamemode::limparShaders(deps_, emit);
}

Status GameModeModule::limparTemp(const Emitter& emit) {
    return gamemode::limparTemp(deps_, emit);
}

Status GameModeModule::limparFiveM(const Emitter& emit) {
    return gamemode::limparFiveM(deps_, emit);
}
Status GameModeModule::limparShaderCS2(const Emitter& emit) {
    return gamemode::limparShaderCS2(deps_, emit);
}
Status GameModeModule::fecharProgramas(const Emitter& emit) {
    return gamemode::fecharProgramas(deps_, emit);
}
Status GameModeModule::liberarRAM(const Emitter& emit) {
    return gamemode::liberarRAM(deps_, emit);
}
Status GameModeModule::modoJogoOn(const Emitter& emit) {
    return gamemode::modoJogoOn(deps_, emit);
}
Status GameModeModule::modoJogoOff(const Emitter& emit) {
    return gamemode::modoJogoOff(deps_, emit);
}
Status GameModeModule::modoJogoAuto(const Emitter& emit) {
    return gamemode::modoJogoAuto(deps_, emit);
}
void GameModeModule::apagarModoJogo() {
    mjDelete(deps_.appData());
}
std::int64_t GameModeModule::modoJogoDesde() const {
    return gamemode::modoJogoDesde(deps_);
}

void GameModeModule::join(Wiring& w) {
    // The page names what "Fechar programas pesados" and Game Mode close from this list alone.
    w.routes.add("/api/modojogo/programas", [](const server::Request&, server::Response& res) {
        const HeavyNames n = nomesPesados();
        server::writeJSON(
            res, server::ordered_json{{"programas", n.programas}, {"launchers", n.launchers}});
    });
    w.status.contribute("modojogo", [this] { return status::Dict(modoJogoDesde()); });
    // What the Game Mode card shows beside "on": whether the performance plan came with it.
    w.routes.add("/api/modojogo/estado", [this](const server::Request&, server::Response& res) {
        server::writeJSON(res, server::ordered_json{{"desde", modoJogoDesde()},
                                                    {"plano", gamemode::modoJogoComPlano(deps_)}});
    });
}

}  // namespace raz::gamemode
