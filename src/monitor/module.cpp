#include "monitor/module.hpp"

#include <chrono>

#include "core/paths.hpp"
#include "monitor/lhm.hpp"
#include "server/frame.hpp"
#include "startup/startup.hpp"
#include "status/status.hpp"
#include "winapi/desktop.hpp"
#include "winapi/files.hpp"
#include "winapi/registry.hpp"
#include "winapi/system.hpp"

namespace raz::monitor {
namespace {

std::optional<DriveSpace> espaco(winapi::FileQueries& files, const std::string& root) {
    const auto s = files.space(root);
    if (!s) return std::nullopt;
    return DriveSpace{s->available, s->capacity};
}

}  // namespace

MonitorModule::MonitorModule(const Services& s, startup::Entries& startup)
    : services_(s),
      vigia_(s.procs, s.clock, prefixoWindows(s.sys.windowsDir())),
      open_(s.procs, s.runner),
      sensors_(SensorDeps{s.runner, s.clock, s.procs.currentPid(),
                          [&sys = s.sys, &files = s.fileQueries] {
                              return nvidiaSmi(sys.systemDir(), sys.programFiles(),
                                               [&files](const std::string& p) {
                                                   const auto e = files.status(p);
                                                   return e && !e->directory;
                                               });
                          },
                          [] { return lerDataJson(); }}),
      causas_(CausesDeps{s.runner,
                         s.clock,
                         {s.files, s.state.appDir},
                         s.sys.windowsDir(),
                         [&startup] { return startup.list(); },
                         [&startup](std::string_view name, std::string_view loc, bool on) {
                             return startup.toggle(name, loc, on);
                         }}) {}

MonitorModule::~MonitorModule() {
    {
        const std::lock_guard<std::mutex> held(stopLock_);
        stop_ = true;
    }
    stopSignal_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void MonitorModule::join(Wiring& wiring) {
    const std::string cpu =
        limparNomeCpu(winapi::regString(services_.reg, winapi::Root::LocalMachine,
                                        "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                                        "ProcessorNameString")
                          .value_or(""));
    auto& files = services_.fileQueries;
    winapi::DisplayDriver* displays = &services_.desktop;
    api_ = std::make_unique<MonitorApi>(MonitorApiDeps{
        vigia_, sensors_, causas_, services_.sys, services_.procs, services_.runner,
        services_.clock, cpu,
        [this, displays] {
            return gpu_.get(services_.clock, [displays] {
                return displays ? winapi::primaryAdapter(*displays) : std::string();
            });
        },
        // Which drives are fixed is asked again every few seconds; their free space
        // on every request.
        [this, &files] {
            return discos(drives_.get(services_.clock, [&files] { return files.fixedDrives(); }),
                          [&files](const std::string& root) { return espaco(files, root); });
        },
        [&status = wiring.status] { status.invalidate(); }});
    api_->registrar(wiring.routes);
}

void MonitorModule::start() {
    if (thread_.joinable()) return;
    thread_ =
        std::thread([this] { vigia_.rodarVigia([this](std::int64_t ms) { return pausa(ms); }); });
}

bool MonitorModule::pausa(std::int64_t ms) {
    std::unique_lock<std::mutex> held(stopLock_);
    return !stopSignal_.wait_for(held, std::chrono::milliseconds(ms), [this] { return stop_; });
}

}  // namespace raz::monitor
