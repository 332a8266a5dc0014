// Where the subsystems meet the shell: their routes, the status and the start hooks.
#include "actions/catalogue.hpp"
#include "actions/tweaks.hpp"
#include "main/app.hpp"
#include "server/runner.hpp"
#include "status/status.hpp"

namespace raz::app {

struct Subsystems {
    explicit Subsystems(Context& ctx);

    actions::Env env;
    status::TweakStatus status;
    actions::Catalogue catalogue;
    server::ActionRunner runner;
};

namespace {

// Operations of other subsystems that actions run, each connected here in one line as its
// subsystem lands (limparShaders, limparShaderCS2, fecharProgramas, liberarRAM, modoJogoOn,
// modoJogoOff, desligarStartupSeguros, desfazerJogos, gameToggle, gfxApply, gfxRestore).
// Until then their actions answer that they are not available yet.
actions::Hooks actionHooks(Context&) {
    actions::Hooks hooks;
    return hooks;
}

// The Unix time at which Game Mode was switched on in this boot (0: off).
std::function<std::int64_t()> modoJogoSince(Context&) {
    return {};
}

Subsystems& parts(Context& ctx) {
    if (!ctx.parts) ctx.parts = std::make_shared<Subsystems>(ctx);
    return *ctx.parts;
}

}  // namespace

Subsystems::Subsystems(Context& ctx)
    : env{ctx.platform.runner, ctx.scripts,        ctx.platform.reg, ctx.platform.sys,
          ctx.platform.params, ctx.platform.clock, ctx.state.appDir},
      status(status::Sources{ctx.platform.reg, ctx.platform.runner, ctx.platform.sys,
                             ctx.platform.clock, ctx.state.appDir, modoJogoSince(ctx)}),
      catalogue(env, actionHooks(ctx)),
      runner(server::RunDeps{
          ctx.state, ctx.platform.clock,
          [&sys = ctx.platform.sys](std::string_view id) { return actions::runTool(sys, id); },
          [this](std::string_view id) { return catalogue.stepsFor(id); },
          [this] { status.invalidate(); }}) {}

std::vector<server::Registration> subsystemRoutes(Context& ctx) {
    Subsystems& s = parts(ctx);
    return {
        [&s](server::Router& r, const server::Protect& p) {
            server::registerRunAPI(r, p, s.runner);
        },
    };
}

server::json statusOf(Context& ctx) {
    return *parts(ctx).status.status();
}

void cleanOldExe(Context&) {}

}  // namespace raz::app
