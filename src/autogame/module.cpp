#include "autogame/module.hpp"

#include <nlohmann/json.hpp>

#include "actions/action_table.hpp"
#include "actions/module.hpp"
#include "actions/steps.hpp"
#include "core/paths.hpp"
#include "gamemode/module.hpp"
#include "monitor/vigia.hpp"
#include "server/frame.hpp"
#include "server/json.hpp"
#include "winapi/desktop.hpp"
#include "winapi/files.hpp"

namespace raz::autogame {

bool lerOpcao(const appdata::AppData& folder) {
    const auto text = folder.read(kArquivo, 256);
    if (!text || !*text) return false;
    const auto j = nlohmann::json::parse(**text, nullptr, false);
    if (!j.is_object()) return false;
    const auto on = j.find("on");
    return on != j.end() && on->is_boolean() && on->get<bool>();
}

Status gravarOpcao(const appdata::AppData& folder, bool on) {
    return folder.write(kArquivo, on ? "{\"on\":true}" : "{\"on\":false}");
}

AutoGameModule::AutoGameModule(const Services& s, monitor::Vigia& vigia,
                               actions::ActionsModule& actions, gamemode::GameModeModule& gameMode)
    : folder_(s.files, s.state.appDir),
      gameMode_(gameMode),
      auto_(AutoGameDeps{s.clock, [&gameMode] { return gameMode.modoJogoDesde(); },
                         [&actions](const std::string& id) {
                             (void)actions.runInternal(id,
                                                       [](std::string_view, std::string_view) {});
                         },
                         [&sys = s.sys] { return sys.memStatus(); },
                         [&desktop = s.desktop] { return winapi::purgeStandby(desktop); }}) {
    auto_.definir(lerOpcao(folder_));
    vigia.aoAmostrar(
        [this](std::vector<std::string> names) { entrega_.entregar(std::move(names)); });
}

void AutoGameModule::join(Wiring& w) {
    w.actions.add(std::string(kModoJogoAuto),
                  {actions::call([&gm = gameMode_](const run::Emitter& emit) {
                      return gm.modoJogoAuto(emit);
                  })});
    w.routes.add("/api/auto", [this](const server::Request& req, server::Response& res) {
        const std::string on = req.param("on");
        server::ordered_json reply = server::ordered_json::object();
        if (on == "1" || on == "0") {
            const std::lock_guard<std::mutex> held(optionLock_);
            if (auto r = gravarOpcao(folder_, on == "1"); !r) {
                reply["on"] = auto_.ligado();
                reply["error"] = "Não foi possível salvar a opção: " + r.error().message;
                server::writeJSON(res, reply);
                return;
            }
            auto_.definir(on == "1");
        }
        reply["on"] = auto_.ligado();
        server::writeJSON(res, reply);
    });
    w.routes.add("/api/auto/atividade", [this](const server::Request&, server::Response& res) {
        server::ordered_json items = server::ordered_json::array();
        for (const auto& e : auto_.atividade())
            items.push_back(server::ordered_json{{"quando", e.quando}, {"texto", e.texto}});
        server::writeJSON(res, server::ordered_json{{"items", std::move(items)}});
    });
}

}  // namespace raz::autogame
