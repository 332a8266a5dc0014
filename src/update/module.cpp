#include "update/module.hpp"

#include "core/text.hpp"
#include "obf/hidden.hpp"
#include "run/scripts.hpp"
#include "server/frame.hpp"
#include "server/json.hpp"
#include "update/version.hpp"
#include "winapi/system.hpp"

namespace raz::update {

UpdateModule::UpdateModule(const Services& s) : sys_(s.sys) {
    // pause_ goes in by reference: it is declared before updater_, so it exists by now and is
    // destroyed after it.
    updater_ = std::make_unique<Updater>(UpdaterDeps{
        s.http, s.verifier, s.exeFiles, s.endProcess, s.sys, s.files, s.clock, s.state,
        [&scripts = s.scripts] { return scripts.remove(); }, obf::updateEndpoint(), pause_});
}

UpdateModule::~UpdateModule() {
    updater_.reset();  // its restart thread ends before what it uses goes
}

void UpdateModule::join(Wiring& wiring) {
    registerUpdateAPI(wiring.routes, *updater_, sys_);
}

void registerUpdateAPI(server::Routes& routes, Updater& updater, winapi::System& sys) {
    routes.add("/api/update", [&updater](const server::Request&, server::Response& res) {
        server::ordered_json out;
        out["atual"] = std::string(kVersaoAtual);
        if (auto info = updater.checkUpdate()) {
            out["versao"] = info->Versao;
            out["notas"] = info->Notas;
            out["update"] = versaoMaior(info->Versao, kVersaoAtual);
            out["forced"] = !info->Minima.empty() && versaoMaior(info->Minima, kVersaoAtual);
        }
        server::writeJSON(res, out);
    });
    routes.add("/api/update/open", [&updater, &sys](const server::Request&, server::Response& res) {
        // The address comes from a downloaded manifest: only an https one is opened, in the
        // player's browser as the player; otherwise the page shows it to be copied.
        server::ordered_json out{{"ok", false}};
        if (auto info = updater.checkUpdate()) {
            if (auto r = winapi::openWebAddress(sys, info->URL)) {
                out["ok"] = true;
            } else {
                out["error"] = r.error().message;
                out["endereco"] = info->URL;
            }
        }
        server::writeJSON(res, out);
    });
    routes.add("/api/update/apply", [&updater](const server::Request&, server::Response& res) {
        server::ordered_json out;
        if (auto r = updater.selfUpdate()) {
            out["ok"] = true;
        } else {
            out["ok"] = false;
            out["error"] = r.error().message;
        }
        server::writeJSON(res, out);
    });
}

}  // namespace raz::update
