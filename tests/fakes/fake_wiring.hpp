// A program of fakes, put together as the entry point and the App do it: the platform (the
// test's own fakes, a fake of its own for every slot the test leaves empty, and stand-ins for
// what tests never reach: the update's network, the connection test, the measurement, the frames'
// trace), the other parts' operations for a catalogue without those parts, and what the parts join:
// the action table, the tweak status, the frame, the router and its routes.
//
// Adding a service to the platform: core/services.hpp, main/win32/platform.hpp, and here (a slot
// in Slots, a fake in FakePlatform); no test changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/action_table.hpp"
#include "actions/parts.hpp"
#include "core/module.hpp"
#include "diag/net.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/fake_desktop.hpp"
#include "fakes/fake_files.hpp"
#include "fakes/fake_processes.hpp"
#include "fakes/fake_registry.hpp"
#include "fakes/fake_runner.hpp"
#include "fakes/fake_sysparams.hpp"
#include "fakes/fake_system.hpp"
#include "fakes/fake_writes.hpp"
#include "fps/trace.hpp"
#include "measure/probe.hpp"
#include "server/frame.hpp"
#include "server/json.hpp"
#include "status/status.hpp"
#include "update/ports.hpp"

namespace raz::fakes {

// The update of a program with no network, no signature check and no disk of its own: it
// answers as if the manifest could not be had.
struct OfflineUpdate final : update::HttpClient, update::Verifier, update::ExeFiles {
    Result<update::HttpReply> get(const update::HttpGet&) override { return fail("sem rede"); }
    Result<update::Publisher> check(const update::FileToCheck&) override {
        return fail("sem verificação");
    }
    Result<std::unique_ptr<update::StagedExe>> stage(const std::string&,
                                                     std::string_view) override {
        return fail("sem acesso ao disco");
    }
    Result<std::unique_ptr<update::HeldExe>> hold(const std::string&) override {
        return fail("sem acesso ao disco");
    }
    Status move(const std::string&, const std::string&) override {
        return fail("sem acesso ao disco");
    }
};

// A connection test with no network: every attempt fails at once.
struct NoConnector final : diag::Connector {
    std::optional<std::chrono::microseconds> connect(std::string_view, std::uint16_t,
                                                     std::chrono::milliseconds) override {
        return std::nullopt;
    }
};

// A measurement on a system without the probe's clock, timer and drive: it fails at once.
struct NoProbe final : measure::Probe {
    std::int64_t nowUs() override { return 0; }
    Result<std::unique_ptr<measure::Timer>> timer() override { return fail(kUnavailable); }
    std::optional<std::uint64_t> freeBytes(const std::string&) override { return std::nullopt; }
    Result<std::unique_ptr<measure::ScratchFile>> scratch(const std::string&,
                                                          std::uint64_t) override {
        return fail(kUnavailable);
    }
    static constexpr const char* kUnavailable = "a medição não está disponível neste sistema";
};

// Game frames on a system without event tracing: no session ever starts.
struct NoFrameTrace final : fps::FrameTrace {
    bool stopLeftover() override { return false; }
    Result<std::unique_ptr<fps::TraceSession>> start(fps::TraceSink&) override {
        return fail(kUnavailable);
    }
    std::int64_t ticksPerSecond() override { return 10'000'000; }
    std::optional<bool> onBattery() override { return std::nullopt; }
    static constexpr const char* kUnavailable = "o rastreamento de eventos não está disponível";
};

// The test's own objects for slots of the platform (designated, in this order); an empty slot
// gets FakePlatform's own fake.
struct Slots {
    winapi::System* sys = nullptr;
    winapi::Registry* reg = nullptr;
    Clock* clock = nullptr;
    run::Runner* runner = nullptr;
    winapi::SysParams* params = nullptr;
    winapi::FileOps* files = nullptr;
    winapi::FileQueries* fileQueries = nullptr;
    winapi::Processes* procs = nullptr;
    winapi::Desktop* desktop = nullptr;
    winapi::FileWrites* writes = nullptr;
    update::HttpClient* http = nullptr;
    update::Verifier* verifier = nullptr;
    update::ExeFiles* exeFiles = nullptr;
    diag::Connector* connector = nullptr;
    measure::Probe* probe = nullptr;
    fps::FrameTrace* frames = nullptr;
};

class FakePlatform {
    template <class T>
    static T& either(T* given, T& own) {
        return given ? *given : own;
    }

    FakeSystem sys_;
    FakeRegistry reg_;
    FakeClock clock_;
    FakeRunner runner_;
    FakeSysParams params_;
    FakeFiles files_;
    FakeProcesses procs_;
    FakeDesktop desktop_;
    FakeWrites writes_{files_};
    OfflineUpdate offline_;
    NoConnector connector_;
    NoProbe probe_;
    NoFrameTrace frames_;

  public:
    explicit FakePlatform(Slots given = {})
        : platform{either<winapi::System>(given.sys, sys_),
                   either<winapi::Registry>(given.reg, reg_),
                   either<Clock>(given.clock, clock_),
                   either<run::Runner>(given.runner, runner_),
                   either<winapi::SysParams>(given.params, params_),
                   either<winapi::FileOps>(given.files, files_),
                   either<winapi::FileQueries>(given.fileQueries, files_),
                   either<winapi::Processes>(given.procs, procs_),
                   either<winapi::Desktop>(given.desktop, desktop_),
                   either<winapi::FileWrites>(given.writes, writes_),
                   either<update::HttpClient>(given.http, offline_),
                   either<update::Verifier>(given.verifier, offline_),
                   either<update::ExeFiles>(given.exeFiles, offline_),
                   [](int) {},
                   either<diag::Connector>(given.connector, connector_),
                   either<measure::Probe>(given.probe, probe_),
                   either<fps::FrameTrace>(given.frames, frames_)} {}
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    Platform platform;

    // What a part is given, over this platform.
    Services services(ProcessState& state, run::ScriptFolder& scripts) const {
        return {platform, state, scripts};
    }
};

// The other parts' operations that the catalogue runs, for a program of fakes without those
// parts: each call is noted in `calls` by the operation's name (a preset with its game) and
// succeeds without a word. "Desfazer tudo" goes to `applied` where a test gives one (the
// restore part).
struct FakeParts final : actions::GameModeSteps,
                         actions::StartupSteps,
                         actions::GameSteps,
                         actions::AppliedSteps {
    std::vector<std::string> calls;
    actions::AppliedSteps* applied = nullptr;

    actions::CatalogueDeps deps() { return {*this, *this, *this, *this}; }
    Status desfazerAplicados(const run::Emitter& emit) override {
        return applied ? applied->desfazerAplicados(emit) : noted("desfazerAplicados");
    }

    Status limparShaders(const run::Emitter&) override { return noted("limparShaders"); }
    Status limparShaderCS2(const run::Emitter&) override { return noted("limparShaderCS2"); }
    Status limparTemp(const run::Emitter&) override { return noted("limparTemp"); }
    Status limparFiveM(const run::Emitter&) override { return noted("limparFiveM"); }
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
        : status{status::StatusDeps{s.reg, s.runner, s.sys, s.clock, {s.files, std::move(appDir)}}},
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
