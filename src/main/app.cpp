#include "main/app.hpp"

#include "actions/module.hpp"
#include "appdata/appdata.hpp"
#include "autogame/module.hpp"
#include "core/paths.hpp"
#include "core/scope.hpp"
#include "diag/module.hpp"
#include "drift/module.hpp"
#include "gamemode/module.hpp"
#include "games/module.hpp"
#include "main/heartbeat.hpp"
#include "measure/module.hpp"
#include "monitor/module.hpp"
#include "obf/obf.hpp"
#include "restore/module.hpp"
#include "startup/module.hpp"
#include "update/module.hpp"

namespace raz::app {

App::App(const Platform& platform, StartOptions options)
    : platform_(platform), options_(std::move(options)) {}

App::~App() {
    if (server_.joinable()) {
        listener_.stop();
        server_.join();
    }
}

void App::addModules(const Services& s) {
    // One line per part, each after the parts it is given.
    auto& startup = add<startup::StartupModule>(s);
    auto& monitor = add<monitor::MonitorModule>(s, startup.entries());
    auto& games = add<games::GamesModule>(s, monitor.openPrograms());
    auto& gameMode = add<gamemode::GameModeModule>(s, games.discovery(), monitor);
    auto& actions = add<actions::ActionsModule>(s, gameMode, startup, games);
    add<drift::DriftModule>(s);
    add<restore::RestoreModule>(s);
    add<update::UpdateModule>(s);
    add<diag::DiagModule>(s, games.discovery(), startup.entries());
    add<autogame::AutoGameModule>(s, monitor.vigia(), actions, gameMode);
    add<measure::MeasureModule>(s);
}

int App::run() {
    auto& sys = platform_.sys;
    // Before anything is started or loaded: children and DLLs come from the system folder,
    // never from wherever the program was started. A failure leaves Windows' defaults.
    (void)sys.secureProcessDefaults();
    if (!sys.isUserAnAdmin()) {
        if (!sys.shellExec("runas", sys.exePath(), "", "")) {
            sys.msgBox(kAppName,
                       "O RAZ Edevuradov precisa de permissão de administrador para funcionar.");
        }
        return 0;
    }
    if (!sys.singleInstance()) {
        sys.msgBox(kAppName, "O RAZ Edevuradov já está aberto.");
        return 0;
    }

    state_.appDir = joinPath(sys.env("LOCALAPPDATA"), kAppName);
    // Before anything is read from it or extracted into it: the folder is ours alone.
    if (auto r = appdata::secureFolder(platform_.files, state_.appDir, winapi::randHex(sys, 6));
        !r) {
        sys.msgBox(kAppName,
                   "Não foi possível proteger a pasta de dados do programa, por isso ele não vai "
                   "abrir:\n" +
                       r.error().message);
        return 0;
    }
    // The DNS backup of an earlier version, taken in when it is an administrator's (the one
    // read of it); a failure leaves it where it is.
    (void)appdata::adoptOldDnsBackup(platform_.files, {platform_.files, state_.appDir},
                                     sys.env("ProgramData"));
    state_.token = winapi::randHex(sys, 16);
    state_.pageCode = winapi::randHex(sys, 16);
    run::limparPastasAntigas(platform_.files, state_.appDir);
    state_.scriptDir = joinPath(state_.appDir, "s_" + winapi::randHex(sys, 6));

    scripts_ = std::make_unique<run::ScriptFolder>(platform_.files, state_.scriptDir,
                                                   options_.scriptsArchive);
    // From here on every way out removes the script folder (once it is unpacked).
    const ScopeExit exitAction([this] { (void)scripts_->remove(); });

    state_.page = obf::page();
    state_.icon = obf::iconPng();

    auto address = listener_.open(options_.listenHost);
    if (!address) {
        sys.msgBox(kAppName, "Não foi possível iniciar: " + address.error().message);
        return 0;
    }
    frame_ = std::make_unique<server::Frame>(
        server::Frame{state_, platform_.clock, sys, [this] { return *status_->status(); }});
    status_ = std::make_unique<status::TweakStatus>(status::StatusDeps{
        platform_.reg, platform_.runner, sys, platform_.clock, {platform_.files, state_.appDir}});
    const Services services{platform_, state_, *scripts_};
    server::addShellRoutes(router_, *frame_);
    server::Routes routes{router_, *frame_};
    Wiring wiring{routes, actions_, *status_};
    addModules(services);
    for (auto& m : modules_) m->join(wiring);

    server_ = std::thread([this] {
        listener_.serve(router_, [this](const server::Request& req) {
            return server::trustedRequest(req, state_);
        });
    });
    // The scripts are unpacked once the listener serves, beside the parts' start: nothing can
    // run one before the window has the token, and every step waits for the folder anyway.
    scripts_->extractInBackground();
    // cleanOldExe: the copy started by an update removes the one it replaced.
    oldExe_ = std::make_unique<update::OldExeCleaner>(platform_.files, sys.exePath(), oldExePause_);
    for (auto& m : modules_) m->start();

    if (auto r = scripts_->extracted(); !r) {
        sys.msgBox(kAppName, "Não foi possível preparar os arquivos:\n" + r.error().message);
        return 0;
    }
    // The window's address is kept in the browser's history: it carries the one-time code,
    // never the token.
    const std::string pageAddress = "http://" + *address + "/?c=" + state_.pageCode;
    // The browser keeps the page's session in its profile: closed to the user's own programs
    // (the browser runs with our rights). A profile that cannot be closed still opens.
    (void)appdata::securePrivateFolder(platform_.files, joinPath(state_.appDir, kWindowProfile));
    state_.lastPing.store(platform_.clock.nowUnix());
    if (auto r = openWindow(sys, platform_.reg, options_.exists, state_.appDir, pageAddress); !r) {
        sys.msgBox(kAppName, "Não foi possível abrir a janela: " + r.error().message);
        return 0;
    }

    heartbeatLoop(state_, platform_.clock, platform_.clock.nowUnixMs());
    return 0;
}

}  // namespace raz::app
