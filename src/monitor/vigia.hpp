// The process sampler: one picture of every process every few seconds, from which it works
// out the machine's CPU load, each process's CPU share and memory, and which programs come
// back after they ended (closed by the user, by this program or by themselves).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/clock.hpp"
#include "monitor/procs.hpp"

namespace raz::monitor {

// A program that came back.
struct Volta {
    std::string Name;  // in the case seen at its first return
    std::string Path;  // at its latest return
    int Count = 0;
    std::int64_t Last = 0;  // Unix seconds of the latest return
    std::string Parent;     // the starting process's name at the latest return; empty if gone
    bool ByUser = false;    // once a return came within 30 minutes of the user closing it
    bool Running = false;
    int Instances = 0;
    bool operator==(const Volta&) const = default;
};

// What the monitor shows, copied under the sampler's lock.
struct Picture {
    double cpuTotal = 0;
    std::vector<ProcInfo> procs;
    std::set<std::uint32_t> ownTree;
    std::map<std::string, Volta> voltas;
    std::set<std::uint32_t> ancestors;  // the processes this program was started from
};

class Vigia {
  public:
    // A return is a reappearance within this time of going; a user's close counts for a return
    // within twice that, which is also how long a gone time is kept.
    static constexpr std::int64_t kVoltaMs = 900'000;
    static constexpr std::int64_t kFechadoMs = 1'800'000;
    static constexpr std::int64_t kRapidoMs = 1'500, kLentoMs = 3'000, kJanelaRapidaMs = 15'000;

    // windowsPrefix: prefixoWindows("SystemRoot").
    Vigia(winapi::Processes& procs, Clock& clock, std::string windowsPrefix);

    // One picture. A full one measures every process; otherwise only processes whose path is
    // not yet known are opened.
    void amostra(bool full);
    // The user closed this program through us (just before it is killed).
    void marcarFechado(std::string_view name);
    // Full samples every 1.5 seconds until 15 seconds from now (a monitor request); true when
    // the sampler was idle (slow) until now.
    bool acelerar();
    // The number of programs that came back.
    std::size_t contarVoltas() const;
    // Forgets one returning program (any case), or all of them for an empty name.
    void esquecer(std::string_view name);

    // The sampler thread's body: samples, then waits through `pausa` (1.5 s while fast, 3 s
    // otherwise); returns only when `pausa` says to stop (false), which the program never does.
    void rodarVigia(const std::function<bool(std::int64_t ms)>& pausa);

    Picture foto() const;

    // Called after each picture, outside the lock, with the picture's lower-case names; it must
    // not block (hand the names to a thread of its own). Set before the sampler starts.
    void aoAmostrar(std::function<void(std::vector<std::string> names)> observer) {
        observer_ = std::move(observer);
    }

  private:
    std::function<void(std::vector<std::string>)> observer_;
    struct CpuPrev {
        std::int64_t cpu = 0;
        std::int64_t created = 0;
    };

    winapi::Processes& procs_;
    Clock& clock_;
    const std::string windows_;
    const std::uint32_t ownPid_;

    // One sample at a time. The process queries of a sample run under this lock only: the
    // fields up to `lock` belong to the sample alone, so a monitor request never waits for
    // them (a full sample takes a quarter of a second under Wine).
    std::mutex sampling;
    std::unordered_map<std::uint32_t, CpuPrev> prevCPU;
    std::int64_t sysIdle = 0, sysKernel = 0, sysUser = 0;
    std::unordered_map<std::string, std::int64_t> goneAt;
    std::set<std::string> present;
    std::unordered_map<std::uint32_t, std::string> pathByPID;

    // The sampler's lock: what the routes and the other parts read and write.
    mutable std::mutex lock;
    double cpuTotal = 0;
    std::vector<ProcInfo> procs;
    std::unordered_map<std::string, std::int64_t> closedAt;
    std::map<std::string, Volta> voltas;
    std::int64_t fastUntil = 0;
    std::set<std::uint32_t> ownTree;
    std::set<std::uint32_t> ancestors;
};

}  // namespace raz::monitor
