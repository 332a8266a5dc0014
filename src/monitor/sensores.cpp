#include "monitor/sensores.hpp"

#include <algorithm>

#include "core/guard.hpp"
#include "monitor/sensor_script.hpp"

namespace raz::monitor {

// ---- the shared record and its sources ----

SensorFeed::SensorFeed(SensorDeps fontes, SensorTimings tempos)
    : sources_(std::move(fontes)), timings_(tempos) {}

SensorFeed::~SensorFeed() {
    {
        const std::lock_guard<std::mutex> held(lock_);
        closing_ = true;
        if (sensorLoop_) sensorLoop_->stop.request_stop();
    }
    wake_.notify_all();
    const std::lock_guard<std::mutex> held(workersLock_);
    for (auto& w : workers_)
        if (w.thread.joinable()) w.thread.join();
}

bool SensorFeed::iniciar(Papel papel, std::function<void()> body) {
    static constexpr std::string_view kNomes[kPapeis] = {
        "leitura dos sensores", "consulta dos sensores", "vigia dos sensores"};
    const std::lock_guard<std::mutex> held(workersLock_);
    // Threads that ended are joined here, so that their handles do not pile up.
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (!it->done->load()) {
            ++it;
            continue;
        }
        it->thread.join();
        it = workers_.erase(it);
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    const bool made = semTerminar(kNomes[papel], [&] {
        workers_.push_back({std::thread([this, papel, body = std::move(body), done] {
                                for (;;) {
                                    const bool ok = semTerminar(kNomes[papel], body);
                                    const std::lock_guard<std::mutex> held(lock_);
                                    // A request that came while the poller or the watchdog was
                                    // leaving finds it still in its place: it stays.
                                    if (ok && papel != kLeitor && ativo()) continue;
                                    terminou(papel);
                                    done->store(true);
                                    return;
                                }
                            }),
                            done});
    });
    if (made) return true;
    const std::lock_guard<std::mutex> held2(lock_);
    terminou(papel);
    return false;
}

void SensorFeed::terminou(Papel papel) {
    vivo_[papel] = false;
    if (papel != kLeitor) return;
    const bool parado = !sensorLoop_ || sensorLoop_->stop.stop_requested();
    sensorLoop_.reset();
    if (parado) return;
    // It would not start, died or threw: wait before the next one, longer each time, unless
    // it ran for long (its time limit).
    const std::int64_t now = sources_.clock.nowMs();
    if (now - loopDesde_ >= timings_.esperaMaxMs) {
        esperaMs_ = 0;
        return;
    }
    esperaMs_ = std::clamp(esperaMs_ * 2, timings_.esperaMinMs, timings_.esperaMaxMs);
    proximoLoopMs_ = now + esperaMs_;
}

void SensorFeed::ligarSensores() {
    std::unique_lock<std::mutex> held(lock_);
    if (closing_) return;
    const std::int64_t now = sources_.clock.nowMs();
    sensorsUntil_ = now + timings_.vidaMs;
    std::vector<std::pair<Papel, std::function<void()>>> novos;
    if (!vivo_[kLeitor] && now >= proximoLoopMs_) {
        auto loop = std::make_shared<Loop>();
        run::Command command = run::psCmd(scriptSensores(sources_.ownPid), timings_.limiteLoop);
        command.stop = loop->stop.get_token();
        sensorLoop_ = std::move(loop);
        loopDesde_ = now;
        novos.emplace_back(kLeitor, [this, command = std::move(command)] { lerLoop(command); });
    }
    if (!vivo_[kConsulta]) {
        smiPath_ = sources_.nvidiaSmi ? sources_.nvidiaSmi() : std::string();
        hasNvidiaSmi_ = !smiPath_.empty();
        novos.emplace_back(kConsulta, [this] { consultar(); });
    }
    if (!vivo_[kVigia]) novos.emplace_back(kVigia, [this] { vigiar(); });
    for (const auto& n : novos) vivo_[n.first] = true;
    held.unlock();
    for (auto& [papel, body] : novos) (void)iniciar(papel, std::move(body));
}

void SensorFeed::lerLoop(run::Command command) {
    (void)sources_.runner.streamCmd(command, [this](std::string_view kind, std::string_view line) {
        if (kind == "out") aplicarLinha(line);
    });
}

void SensorFeed::aplicarLinha(std::string_view line) {
    auto s = lerLinha(line);
    if (!s) return;
    const std::lock_guard<std::mutex> held(lock_);
    loop_ = std::move(*s);
    // With a temperature of its own the loop needs no other source for the CPU.
    if (loop_.CPUTemp) lhm_.reset();
}

bool SensorFeed::ativo() const {
    return !closing_ && sources_.clock.nowMs() < sensorsUntil_;
}

bool SensorFeed::esperar(std::unique_lock<std::mutex>& held, std::int64_t ms) {
    wake_.wait_for(held, std::chrono::milliseconds(ms), [this] { return closing_; });
    return !closing_;
}

void SensorFeed::consultar() {
    std::unique_lock<std::mutex> held(lock_);
    while (ativo()) {
        const std::string smi = hasNvidiaSmi_ ? smiPath_ : std::string();
        const bool semTemp = !loop_.CPUTemp;
        held.unlock();
        std::optional<NvidiaReading> nv;
        if (!smi.empty())
            nv = lerNvidia(
                sources_.runner.outputOf(run::hidden(smi, kNvidiaArgs, std::chrono::seconds(10))));
        std::optional<LhmReading> lhm;
        if (semTemp && sources_.lhm) {
            if (const auto body = sources_.lhm()) lhm = lerLhm(*body);
        }
        held.lock();
        if (nv) nvidia_ = std::move(nv);
        if (semTemp) lhm_ = lhm;
        if (!esperar(held, timings_.consultaMs)) return;
    }
}

void SensorFeed::vigiar() {
    std::unique_lock<std::mutex> held(lock_);
    for (;;) {
        if (!esperar(held, timings_.vigiaMs)) return;
        if (sources_.clock.nowMs() < sensorsUntil_) continue;
        // The reader sees its loop end and frees its place.
        if (sensorLoop_) sensorLoop_->stop.request_stop();
        return;
    }
}

SensorReadings SensorFeed::copia() const {
    const std::lock_guard<std::mutex> held(lock_);
    SensorReadings s;
    s.CPUTemp = loop_.CPUTemp;
    s.CPUSrc = loop_.CPUTemp ? loop_.CPUSrc : std::string();
    s.CPUPerf = loop_.CPUPerf;
    s.CPUMhz = loop_.CPUMhz;
    s.Disk = loop_.Disk;
    if (!s.CPUTemp && lhm_ && lhm_->cpuTemp) {
        s.CPUTemp = lhm_->cpuTemp;
        s.CPUSrc = "LibreHardwareMonitor";
    }
    if (hasNvidiaSmi_) {
        if (nvidia_) {
            s.GPUName = nvidia_->name;
            s.GPUTemp = nvidia_->temp;
            s.GPUUse = nvidia_->use;
            s.VRAMUsed = nvidia_->vramUsed;
            s.VRAMTot = nvidia_->vramTot;
            s.GPUPower = nvidia_->power;
            s.GPUFan = nvidia_->fan;
        }
    } else {
        s.GPUUse = loop_.GPUUse;
        s.GPUTemp = loop_.GPUAlt;
        if (lhm_ && !s.GPUUse) s.GPUUse = lhm_->gpuUse;
        if (lhm_ && !s.GPUTemp) s.GPUTemp = lhm_->gpuTemp;
    }
    return s;
}

bool SensorFeed::loopRodando() const {
    const std::lock_guard<std::mutex> held(lock_);
    return sensorLoop_ != nullptr;
}

std::size_t SensorFeed::trabalhadores() const {
    const std::lock_guard<std::mutex> held(workersLock_);
    return static_cast<std::size_t>(
        std::ranges::count_if(workers_, [](const Worker& w) { return !w.done->load(); }));
}

}  // namespace raz::monitor
