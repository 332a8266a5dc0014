#include "main/app.hpp"

#include "actions/module.hpp"
#include "appdata/appdata.hpp"
#include "autogame/module.hpp"
#include "core/paths.hpp"
#include "core/scope.hpp"
#include "diag/module.hpp"
#include "drift/module.hpp"
#include "fps/module.hpp"
#include "gamemode/module.hpp"
#include "games/module.hpp"
#include "main/heartbeat.hpp"
#include "measure/module.hpp"
#include "monitor/module.hpp"
#include "obf/obf.hpp"
#include "restore/module.hpp"
#include "startup/module.hpp"
#include "update/module.hpp"
#include "winapi/files.hpp"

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
    auto& drift = add<drift::DriftModule>(s);
    auto& restore = add<restore::RestoreModule>(s, drift.record());
    auto& actions = add<actions::ActionsModule>(s, gameMode, startup, games, restore);
    add<update::UpdateModule>(s);
    add<diag::DiagModule>(s, games.discovery(), startup.entries());
    autoGame_ = &add<autogame::AutoGameModule>(s, monitor.vigia(), actions, gameMode);
    add<measure::MeasureModule>(s);
    add<fps::FpsModule>(s, games.discovery());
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
        handOver();
        return 0;
    }

    state_.appDir = joinPath(sys.env("LOCALAPPDATA"), kAppName);
    // Before anything is read from it or extracted into it: the folder is ours alone, and held
    // until the process ends so that it cannot be renamed away and replaced.
    auto pinned = appdata::secureFolder(platform_.files, state_.appDir);
    if (!pinned) {
        sys.msgBox(kAppName,
                   "Não foi possível proteger a pasta de dados do programa, por isso ele não vai "
                   "abrir:\n" +
                       pinned.error().message);
        return 0;
    }
    appDirHold_ = std::move(*pinned);
    // The DNS backup of an earlier version, taken in when it is an administrator's (the one
    // read of it); a failure leaves it where it is.
    (void)appdata::adoptOldDnsBackup(platform_.files, {platform_.files, state_.appDir},
                                     sys.knownFolder(winapi::KnownFolder::ProgramData));
    state_.token = winapi::randHex(sys, 16);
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
    pageHost_ = *address;
    // The browser keeps the page's session in its profile: closed to the user's own programs
    // (the browser runs with our rights). A profile that cannot be closed still opens.
    (void)appdata::securePrivateFolder(platform_.files, joinPath(state_.appDir, kWindowProfile));
    state_.lastPing.store(platform_.clock.nowUnix());
    if (auto r = showWindow(); !r) {
        sys.msgBox(kAppName, "Não foi possível abrir a janela: " + r.error().message);
        return 0;
    }

    const Lifetime life = startTray();
    // Held until the process ends: no action starts while the program is ending.
    const auto idle = heartbeatLoop(state_, platform_.clock, platform_.clock.nowUnixMs(), life);
    return 0;
}

void App::handOver() {
    if (options_.tray && options_.tray->handOver()) return;
    platform_.sys.msgBox(kAppName, "O RAZ Edevuradov já está aberto.");
}

Status App::showWindow() {
    // The window's address is kept in the browser's history: it carries a one-time code of its
    // own, never the token, and a window opened again spends a new one.
    std::string address;
    {
        const std::lock_guard<std::mutex> hold(state_.pageCodeLock);
        state_.pageCode = winapi::randHex(platform_.sys, 16);
        state_.pageCodeSpent = false;
        address = "http://" + pageHost_ + "/?c=" + state_.pageCode;
    }
    const ExistsFn exists =
        options_.exists ? options_.exists : [&q = platform_.fileQueries](const std::string& p) {
            return q.status(p).has_value();
        };
    return openWindow(platform_.sys, platform_.reg, exists, state_.appDir, address);
}

Lifetime App::startTray() {
    // However the program ends, a Game Mode that automatic Game Mode switched on goes back.
    Lifetime life{.beforeEnd = [this] { autoGame_->encerrar(); }};
    Tray* tray = options_.tray;
    if (!tray) return life;
    const bool started = tray->start(TrayEvents{
        .open = [this] { (void)showWindow(); },
        .quit = [this] { quit_ = true; },
        .endSession = [this] { autoGame_->encerrar(); },
        .busy =
            [this] {
                const std::unique_lock<std::mutex> idle(state_.runLock, std::try_to_lock);
                return !idle.owns_lock();
            },
    });
    if (!started) return life;
    life.quitAsked = [this] { return quit_.load(); };
    life.stayWithoutWindow = [this] { return autoGame_->ligado(); };
    life.awayChanged = [tray](bool away) {
        if (away)
            tray->showIcon(kTrayTip);
        else
            tray->hideIcon();
    };
    return life;
}

}  // namespace raz::app
