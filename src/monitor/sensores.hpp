// Hardware sensors. Windows offers no single source for temperatures and GPU load,
// so while the monitor is watched a long-lived hidden PowerShell loop prints one JSON line of
// readings every 2 seconds (WMI, the sensor namespaces of LibreHardwareMonitor and
// OpenHardwareMonitor, HWiNFO's shared registry values), nvidia-smi is asked every 2 seconds
// when the PC has it, and LibreHardwareMonitor's own web server fills the CPU temperature when
// the loop has none (its WMI provider is gone from current versions). A watchdog ends all of it
// 20 to 25 seconds after the last monitor request. There is never more than one reader of the
// loop, one poller and one watchdog, whatever fails; a loop that would not start or ended by
// itself is tried again only after a wait that doubles up to a minute, and meanwhile the other
// sources go on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "core/clock.hpp"
#include "monitor/lhm.hpp"
#include "monitor/nvidia_smi.hpp"
#include "monitor/sensor_readings.hpp"
#include "run/command.hpp"

namespace raz::monitor {

// Where the sensors come from.
struct SensorDeps {
    run::Runner& runner;
    Clock& clock;
    std::uint32_t ownPid = 0;
    std::function<std::string()> nvidiaSmi;  // its path, or empty
    // The body of http://127.0.0.1:8085/data.json, nullopt when it does not answer.
    std::function<std::optional<std::string>()> lhm;
};

// How long things last; the tests shorten them.
struct SensorTimings {
    std::int64_t vidaMs = 20'000;     // the sources run this long after a request
    std::int64_t vigiaMs = 5'000;     // the watchdog's period
    std::int64_t consultaMs = 2'000;  // nvidia-smi and LibreHardwareMonitor
    // A loop that runs this long is ended and started afresh by the next request: every child
    // process has a limit.
    std::chrono::milliseconds limiteLoop = std::chrono::hours(1);
    // A loop that failed to start or ended by itself within esperaMaxMs is started again only
    // after a wait: esperaMinMs, doubled at each such end up to esperaMaxMs. One that ran
    // longer (its time limit) starts again at the next request.
    std::int64_t esperaMinMs = 2'000;
    std::int64_t esperaMaxMs = 60'000;
};

// The sources of the sensor readings while the monitor is watched (the loop, the poller of
// nvidia-smi and LibreHardwareMonitor, the watchdog) and the shared record they fill.
class SensorFeed {
  public:
    explicit SensorFeed(SensorDeps fontes, SensorTimings tempos = {});
    // Stops the loop and waits for every thread (the program itself never gets here).
    ~SensorFeed();
    SensorFeed(const SensorFeed&) = delete;
    SensorFeed& operator=(const SensorFeed&) = delete;

    // The sources run for at least 20 more seconds; starts them when they are not running.
    void ligarSensores();
    // The shared record: the loop's readings, nvidia-smi's, and LibreHardwareMonitor's where the
    // loop has none. Never "gpuTempAlt".
    SensorReadings copia() const;
    // Whether a loop runs now (tests, the benchmark).
    bool loopRodando() const;
    // The worker threads that have not ended yet (tests, the benchmark): never more than 3.
    std::size_t trabalhadores() const;

    // A line of the loop, as the reader hands it over (public for the tests).
    void aplicarLinha(std::string_view line);

  private:
    struct Loop {
        std::stop_source stop;
    };
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // The three kinds of worker; at most one of each is alive.
    enum Papel : std::size_t { kLeitor, kConsulta, kVigia, kPapeis };
    // Starts the worker of that kind (its place already taken under the sensor lock); false
    // when no thread could be made, and the place is given back.
    bool iniciar(Papel papel, std::function<void()> body);
    // Under the sensor lock, as a worker ends: its place is freed; a loop that ended without
    // being stopped sets the wait before the next one.
    void terminou(Papel papel);
    void lerLoop(run::Command command);
    void consultar();
    void vigiar();
    bool ativo() const;  // under the sensor lock: now before sensorsUntil, not closing
    bool esperar(std::unique_lock<std::mutex>& held, std::int64_t ms);

    SensorDeps sources_;
    SensorTimings timings_;

    mutable std::mutex lock_;  // the sensor lock
    std::condition_variable wake_;
    bool closing_ = false;
    SensorReadings loop_;                  // the loop's latest line
    std::optional<NvidiaReading> nvidia_;  // nvidia-smi's latest answer
    std::optional<LhmReading> lhm_;        // LibreHardwareMonitor's, while the loop has none
    std::int64_t sensorsUntil_ = 0;
    std::shared_ptr<Loop> sensorLoop_;  // set while the reader is alive
    bool vivo_[kPapeis] = {false, false, false};
    std::int64_t loopDesde_ = 0;      // when the current loop was started
    std::int64_t esperaMs_ = 0;       // the latest wait after a failed loop
    std::int64_t proximoLoopMs_ = 0;  // no loop starts before this
    bool hasNvidiaSmi_ = false;
    std::string smiPath_;

    mutable std::mutex workersLock_;
    std::list<Worker> workers_;
};

}  // namespace raz::monitor
