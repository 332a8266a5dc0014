// The monitor as a part of the program: the process sampler watches from program start; the
// sensors run while the monitor screen asks; the causes of returning programs and their blocks
// (over the startup part's entries). It gives the other parts the sampler and the names of the
// programs open now.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/module.hpp"
#include "core/recent.hpp"
#include "monitor/api.hpp"
#include "monitor/causas.hpp"
#include "monitor/procs.hpp"
#include "monitor/sensores.hpp"
#include "monitor/vigia.hpp"

namespace raz::startup {
class Entries;
}

namespace raz::monitor {

class MonitorModule final : public Module {
  public:
    MonitorModule(const Services& services, startup::Entries& startup);
    // The program never gets here (it ends with the process); a test does, and the sampler
    // thread ends at its next wait.
    ~MonitorModule() override;
    MonitorModule(const MonitorModule&) = delete;
    MonitorModule& operator=(const MonitorModule&) = delete;

    // The eight routes; the processor's name is read here, once.
    void join(Wiring& wiring) override;
    void start() override;

    Vigia& vigia() { return vigia_; }
    OpenPrograms& openPrograms() { return open_; }

  private:
    // Waits ms milliseconds unless told to stop; false when stopping.
    bool pausa(std::int64_t ms);

    const Services services_;
    Vigia vigia_;
    OpenPrograms open_;
    SensorFeed sensors_;
    Causes causas_;
    // The display adapter and the fixed drives, slow to ask for under some systems.
    Recent<std::string> gpu_{60'000};
    Recent<std::vector<std::string>> drives_{5'000};
    std::unique_ptr<MonitorApi> api_;
    std::mutex stopLock_;
    std::condition_variable stopSignal_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace raz::monitor
