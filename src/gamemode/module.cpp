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
    : m_{s.runner,
         s.sys,
         s.clock,
         s.files,
         s.desktop,
         s.state.appDir,
         [&open = monitor.openPrograms()] { return open.names(); },
         [&vigia = monitor.vigia()](std::string_view name) { vigia.marcarFechado(name); },
         [&discovery] { return discovery.steamLibraries(); }} {}

Status GameModeModule::limparShaders(const Emitter& emit) {
    return gamemode::limparShaders(m_, emit);
}
Status GameModeModule::limparShaderCS2(const Emitter& emit) {
    return gamemode::limparShaderCS2(m_, emit);
}
Status GameModeModule::fecharProgramas(const Emitter& emit) {
    return gamemode::fecharProgramas(m_, emit);
}
Status GameModeModule::liberarRAM(const Emitter& emit) {
    return gamemode::liberarRAM(m_, emit);
}
Status GameModeModule::modoJogoOn(const Emitter& emit) {
    return gamemode::modoJogoOn(m_, emit);
}
Status GameModeModule::modoJogoOff(const Emitter& emit) {
    return gamemode::modoJogoOff(m_, emit);
}
Status GameModeModule::modoJogoAuto(const Emitter& emit) {
    return gamemode::modoJogoAuto(m_, emit);
}
void GameModeModule::apagarModoJogo() {
    mjDelete(m_.appData());
}
std::int64_t GameModeModule::modoJogoDesde() const {
    return gamemode::modoJogoDesde(m_);
}

void GameModeModule::join(Wiring& w) {
    // The page names what "Fechar programas pesados" and Game Mode close from this list alone.
    w.routes.add("/api/modojogo/programas", [](const server::Request&, server::Response& res) {
        const HeavyNames n = nomesPesados();
        server::writeJSON(
            res, server::ordered_json{{"programas", n.programas}, {"launchers", n.launchers}});
    });
    w.status.contribute("modojogo", [this] { return status::Dict(modoJogoDesde()); });
}

}  // namespace raz::gamemode
