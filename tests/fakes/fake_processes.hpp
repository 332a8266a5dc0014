// A scripted process table: processes start, end, burn CPU time and refuse to be opened as
// the test says; every details() call is counted, per process id. Safe to use from several
// threads.
//
//   fakes::FakeProcesses table;
//   auto pid = table.start("Jogo.exe", "D:\\Jogos\\Jogo.exe");
//   table.pass(3000);  // busy processes and the system times move on
//   table.end(pid);
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "winapi/processes.hpp"

namespace raz::fakes {

class FakeProcesses final : public winapi::Processes {
  public:
    struct Proc {
        std::uint32_t pid = 0;
        std::uint32_t parent = 0;
        std::string name;
        std::string path;  // empty: the path query fails
        std::int64_t created = 0;
        std::int64_t cpu = 0;
        std::uint64_t workingSet = 64ull << 20;
        bool opens = true;  // false: access denied
        bool busy = false;  // burns one core while time passes
    };

    static constexpr std::uint32_t kSelf = 4000;
    static constexpr int kCores = 4;

    // A new process (the next free id unless `pid` is given), started by `parent` (this
    // program by default); returns its id.
    std::uint32_t start(std::string name, std::string path, std::uint32_t parent = kSelf,
                        std::uint32_t pid = 0) {
        const std::lock_guard<std::mutex> held(mu_);
        Proc p;
        p.pid = pid ? pid : nextPid_ += 4;
        p.parent = parent;
        p.name = std::move(name);
        p.path = std::move(path);
        p.created = ++created_;
        table_.push_back(std::move(p));
        return table_.back().pid;
    }
    // Changes what a running process is (opens, busy, working set...).
    template <class F>
    void edit(std::uint32_t pid, F f) {
        const std::lock_guard<std::mutex> held(mu_);
        for (auto& p : table_)
            if (p.pid == pid) f(p);
    }
    void end(std::uint32_t pid) {
        const std::lock_guard<std::mutex> held(mu_);
        std::erase_if(table_, [&](const Proc& p) { return p.pid == pid; });
    }
    // Time passes: busy processes burn one core each, the rest of the machine idles.
    void pass(std::int64_t ms) {
        const std::lock_guard<std::mutex> held(mu_);
        const std::int64_t units = ms * 10'000;
        std::int64_t busy = 0;
        for (auto& p : table_) {
            if (!p.busy) continue;
            p.cpu += units;
            ++busy;
        }
        busy = std::min<std::int64_t>(busy, kCores);
        times_.user += units * busy;
        times_.idle += units * (kCores - busy);
        times_.kernel += units * (kCores - busy);
    }
    // The next n snapshots fail.
    void failSnapshots(int n) {
        const std::lock_guard<std::mutex> held(mu_);
        failSnapshots_ = n;
    }
    // The next n snapshots throw (as a failed allocation would).
    void throwSnapshots(int n) {
        const std::lock_guard<std::mutex> held(mu_);
        throwSnapshots_ = n;
    }
    // details() calls per process id since the last call of this.
    std::map<std::uint32_t, int> takeOpened() {
        const std::lock_guard<std::mutex> held(mu_);
        return std::exchange(opened_, {});
    }

    std::vector<winapi::ProcessEntry> snapshot() override {
        const std::lock_guard<std::mutex> held(mu_);
        std::vector<winapi::ProcessEntry> out;
        if (throwSnapshots_ > 0) {
            --throwSnapshots_;
            throw std::runtime_error("sem memória para a lista de processos");
        }
        if (failSnapshots_ > 0) {
            --failSnapshots_;
            return out;
        }
        for (const auto& p : table_) out.push_back({p.pid, p.parent, p.name});
        return out;
    }
    std::optional<winapi::ProcessDetails> details(std::uint32_t pid) override {
        const std::lock_guard<std::mutex> held(mu_);
        ++opened_[pid];
        for (const auto& p : table_) {
            if (p.pid != pid) continue;
            if (!p.opens) return std::nullopt;
            return winapi::ProcessDetails{p.cpu, p.created, p.workingSet, p.path};
        }
        return std::nullopt;
    }
    winapi::SystemTimes systemTimes() override {
        const std::lock_guard<std::mutex> held(mu_);
        return times_;
    }
    std::uint32_t currentPid() override { return kSelf; }
    std::uint64_t uptimeMs() override { return uptime; }

    std::uint64_t uptime = 3'600'000;

  private:
    std::mutex mu_;
    std::vector<Proc> table_;
    std::uint32_t nextPid_ = 5000;
    std::int64_t created_ = 133'000'000'000'000'000;
    winapi::SystemTimes times_{1'000'000'000, 2'000'000'000, 500'000'000};
    int failSnapshots_ = 0;
    int throwSnapshots_ = 0;
    std::map<std::uint32_t, int> opened_;
};

}  // namespace raz::fakes
