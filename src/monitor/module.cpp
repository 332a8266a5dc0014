#include "monitor/module.hpp"

#include <chrono>

#include "winapi/system.hpp"

namespace raz::monitor {

MonitorModule::MonitorModule(const Services& s)
    : vigia_(s.procs, s.clock, prefixoWindows(s.sys.env("SystemRoot"))) {}

MonitorModule::~MonitorModule() {
    {
        const std::lock_guard<std::mutex> held(stopLock_);
        stop_ = true;
    }
    stopSignal_.notify_all();
    if (thread_.joinable()) thread_.join();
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
