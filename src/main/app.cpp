#include "main/app.hpp"

#include <filesystem>
#include <thread>

#include "core/paths.hpp"
#include "main/heartbeat.hpp"
#include "obf/obf.hpp"
#include "server/listener.hpp"

namespace raz::app {
namespace {

void removeTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(fsPath(path), ec);
}

}  // namespace

int runApp(Platform& p) {
    auto& sys = p.sys;
    if (!sys.isUserAnAdmin()) {
        if (!sys.shellExec("runas", sys.exePath(), "", "")) {
            sys.msgBox(kAppName,
                       "O RAZ Edevuradov precisa de permissao de administrador para funcionar.");
        }
        return 0;
    }
    if (!sys.singleInstance()) {
        sys.msgBox(kAppName, "O RAZ Edevuradov já está aberto.");
        return 0;
    }

    // Set once here; read-only for every thread started below.
    static ProcessState state;
    state.appDir = joinPath(sys.env("LOCALAPPDATA"), kAppName);
    {
        std::error_code ec;
        std::filesystem::create_directories(fsPath(state.appDir), ec);
    }
    state.token = winapi::randHex(sys, 16);
    run::limparPastasAntigas(state.appDir);
    state.scriptDir = joinPath(state.appDir, "s_" + winapi::randHex(sys, 6));

    static run::ScriptFolder scripts(state.scriptDir, [] { return obf::scriptsArchive(); });
    if (auto r = scripts.extract(); !r) {
        sys.msgBox(kAppName, "Nao foi possivel preparar os arquivos:\n" + r.error().message);
        return 0;
    }
    // From here on every way out removes the script folder.
    auto exitAction = [&] { removeTree(state.scriptDir); };

    state.page = obf::page();
    state.icon = obf::iconPng();

    static server::Listener listener;
    auto address = listener.open();
    if (!address) {
        sys.msgBox(kAppName, "Nao foi possivel iniciar: " + address.error().message);
        exitAction();
        return 0;
    }

    static Context ctx{p, state, scripts};
    cleanOldExe(ctx);
    static server::Frame frame{state, p.clock, sys, [] { return statusOf(ctx); }};
    static const server::Router router = server::routes(frame, subsystemRoutes(ctx));
    std::thread([] { listener.serve(router); }).detach();

    const std::string pageAddress = "http://" + *address + "/?t=" + state.token;
    state.lastPing.store(p.clock.nowUnix());
    if (auto r = openWindow(sys, p.reg, p.exists, state.appDir, pageAddress); !r) {
        sys.msgBox(kAppName, "Nao foi possivel abrir a janela: " + r.error().message);
        exitAction();
        return 0;
    }

    heartbeatLoop(state, p.clock, p.clock.nowUnixMs());
    exitAction();
    return 0;
}

}  // namespace raz::app
