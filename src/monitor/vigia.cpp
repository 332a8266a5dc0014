/*
 * Compares successive process lists to measure CPU use and to spot programs that went away and
 * came back. rodarVigia calls amostra in a loop; amostra measures under the sampling lock, then
 * publishes its results under the second lock, the one that the short methods for other callers
 * take. Those methods steer later samples through shared fields: acelerar moves the end of the
 * fast window, and marcarFechado leaves a time that a later return is checked against. The first
 * sample gives no CPU figures and no returns, since it has nothing to compare with.
 */
#include "monitor/vigia.hpp"

#include "core/guard.hpp"
#include "core/text.hpp"

#include <algorithm>
#include <deque>
#include <optional>

namespace raz::monitor {

// In the initializers procs means the parameter, which hides the member list of the same name.
// Both references are kept, so their objects must outlive the sampler.
Vigia::Vigia(winapi::Processes& procs, Clock& clock, std::string windowsPrefix)
    : procs_(procs),
      clock_(clock),
      windows_(std::move(windowsPrefix)),
      ownPid_(procs.currentPid()) {}

void Vigia::amostra(bool full) {
    // The snapshot and the system times are taken before the lock: a monitor request never
    // waits for Tool Help.
    std::vector<ProcInfo> picture = listProcs(procs_);
    const winapi::SystemTimes times = sysTimes(procs_);
    const std::int64_t now = clock_.nowMs();
    const std::int64_t nowUnix = clock_.nowUnix();

    const std::lock_guard<std::mutex> sample(sampling);

    // Total CPU: kernel time includes idle time.
    const std::int64_t dIdle = times.idle - sysIdle;
    const std::int64_t total = (times.kernel - sysKernel) + (times.user - sysUser);
    std::optional<double> cpuNowTotal;
    // The first sample has no earlier times to subtract, so it yields no load. Example: idle grew
    // by 600, kernel by 800 and user by 200; total is 1000, of which 400 was busy, so the load is
    // 40.
    if (sysKernel != 0 && total > 0) {
        cpuNowTotal = std::clamp(
            static_cast<double>(total - dIdle) * 100.0 / static_cast<double>(total), 0.0, 100.0);
    }
    sysIdle = times.idle;
    sysKernel = times.kernel;
    sysUser = times.user;

    // This program and everything it started, breadth-first through the picture.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> children;
    // The pointers lead into the names held by picture, so picture must not grow, shrink or be
    // moved while this map is in use.
    std::unordered_map<std::uint32_t, const std::string*> nameByPID;
    for (const auto& p : picture) {
        children[p.PPID].push_back(p.PID);
        nameByPID.emplace(p.PID, &p.Name);
    }
    std::set<std::uint32_t> tree{ownPid_};
    for (std::deque<std::uint32_t> queue{ownPid_}; !queue.empty(); queue.pop_front()) {
        const auto it = children.find(queue.front());
        if (it == children.end()) continue;
        for (const std::uint32_t child : it->second) {
            // The insert fails for a PID already in the tree, which keeps a loop in the parent
            // numbers from running forever.
            if (child == 0 || !tree.insert(child).second) continue;
            queue.push_back(child);
        }
    }

    // The processes this program was started from, up to Explorer: ending one may end us.
    std::set<std::uint32_t> above;
    {
        std::unordered_map<std::uint32_t, std::uint32_t> parentOf;
        for (const auto& p : picture) parentOf.emplace(p.PID, p.PPID);
        std::uint32_t at = ownPid_;
        for (int hop = 0; hop < 64; ++hop) {
            const auto up = parentOf.find(at);
            // The climb ends at an unknown parent, at 0 or 4, or at a PID already met. The parent
            // is inserted before its name is checked, so Explorer itself belongs to the set:
            // started from a console under Explorer, the set holds both.
            if (up == parentOf.end() || up->second == 0 || up->second == 4 ||
                tree.contains(up->second) || !above.insert(up->second).second)
                break;
            at = up->second;
            const auto name = nameByPID.find(at);
            if (name != nameByPID.end() && equalsNoCase(*name->second, "explorer.exe")) break;
        }
    }

    // Each process: its path (cached), and in a full sample its memory and CPU share.
    std::unordered_map<std::string, int> count;
    std::vector<std::string> lowerNames;
    lowerNames.reserve(picture.size());
    std::unordered_map<std::uint32_t, CpuPrev> cpuNow;
    for (auto& p : picture) {
        lowerNames.push_back(lowerText(p.Name));
        ++count[lowerNames.back()];
        if (const auto it = pathByPID.find(p.PID); it != pathByPID.end()) p.Path = it->second;
        // A quick sample stops here for a process with a known path, leaving its memory and CPU
        // share unset.
        if (!full && !p.Path.empty()) continue;
        ProcDetails d = procDetalhes(procs_, p.PID);
        if (!d.ok) continue;
        p.created = d.created;
        p.MemMB = d.memMB;
        if (!d.path.empty()) {
            p.Path = d.path;
            pathByPID[p.PID] = std::move(d.path);
        }
        // The creation times must match, or a new process that got a reused PID would be measured
        // against the CPU time of the old one. A process that used 50 of 1000 units gets 5.
        if (const auto prev = prevCPU.find(p.PID);
            prev != prevCPU.end() && prev->second.created == d.created && total > 0) {
            p.CPU = std::max(0.0, static_cast<double>(d.cpu - prev->second.cpu) * 100.0 /
                                      static_cast<double>(total));
        }
        cpuNow[p.PID] = {d.cpu, d.created};
    }
    if (full) prevCPU = std::move(cpuNow);
    // Paths of PIDs that are gone are dropped, so that the cache stays bounded and a later process
    // with the same number does not inherit one.
    std::erase_if(pathByPID, [&](const auto& e) { return !nameByPID.contains(e.first); });

    std::unique_lock<std::mutex> held(lock);
    if (cpuNowTotal) cpuTotal = *cpuNowTotal;
    ownTree = std::move(tree);
    ancestors = std::move(above);

    // Programs that appear: a return when they went less than 15 minutes ago. An empty picture
    // is a failed one (Windows always runs some process): it tells nothing about who went, so
    // what was present stays so, and nobody comes back at the next good one.
    const bool seen = !picture.empty();
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const ProcInfo& p = picture[i];
        const std::string& n = lowerNames[i];
        // Names are the identity here, so several instances count as one program. A process
        // without a path yet is not marked present, which leaves the decision to a later sample
        // that can read it.
        if (processosDoSistema().contains(n) || ownTree.contains(p.PID) || p.Path.empty() ||
            naPastaWindows(windows_, p.Path) || present.contains(n)) {
            continue;
        }
        // Gone at 100,000 ms and seen again at 400,000 ms is a return, as 300,000 is below the
        // limit; a gap of exactly 900,000 is not.
        if (const auto gone = goneAt.find(n);
            gone != goneAt.end() && now - gone->second < kVoltaMs) {
            const auto [it, added] = voltas.try_emplace(n);
            Volta& v = it->second;
            if (added) v.Name = p.Name;
            ++v.Count;
            v.Last = nowUnix;
            v.Path = p.Path;
            const auto parent = nameByPID.find(p.PPID);
            v.Parent = parent == nameByPID.end() ? std::string() : *parent->second;
            // ByUser is only ever set here, so later returns without a close by the user leave it
            // true.
            if (const auto closed = closedAt.find(n);
                closed != closedAt.end() && now - closed->second < kFechadoMs) {
                v.ByUser = true;
            }
        }
        // Runs for first appearances too. Erasing the gone time makes one departure count for at
        // most one return.
        present.insert(n);
        goneAt.erase(n);
    }
    // A program has gone only when no process in the picture bears its name, so ending one of
    // several instances changes nothing here.
    for (auto it = present.begin(); seen && it != present.end();) {
        if (count.contains(*it)) {
            ++it;
            continue;
        }
        goneAt[*it] = now;
        it = present.erase(it);
    }
    for (auto& [n, v] : voltas) {
        const auto c = count.find(n);
        v.Instances = c == count.end() ? 0 : c->second;
        v.Running = v.Instances > 0;
    }
    std::erase_if(goneAt, [&](const auto& e) { return now - e.second > kFechadoMs; });
    procs = std::move(picture);
    // The observer may call foto because this lock is released first, but the sampling lock is
    // still held: calling amostra from it would deadlock.
    held.unlock();
    if (observer_) observer_(std::move(lowerNames));
}

void Vigia::marcarFechado(std::string_view name) {
    const std::int64_t now = clock_.nowMs();
    const std::lock_guard<std::mutex> held(lock);
    // Stored in lower case to match the keys amostra looks up. Existing records stay as they are
    // until the program's next return.
    closedAt[lowerText(name)] = now;
}

bool Vigia::acelerar() {
    const std::int64_t now = clock_.nowMs();
    const std::lock_guard<std::mutex> held(lock);
    // Must be read before the window is extended. A call at 100,000 ms opens the window until
    // 115,000; one at 110,000 returns false and moves the end to 125,000.
    const bool idle = now > fastUntil;
    fastUntil = now + kJanelaRapidaMs;
    return idle;
}

std::size_t Vigia::contarVoltas() const {
    const std::lock_guard<std::mutex> held(lock);
    return voltas.size();
}

void Vigia::esquecer(std::string_view name) {
    const std::lock_guard<std::mutex> held(lock);
    if (name.empty()) {
        voltas.clear();
    } else {
        // Only the record goes; if the program returns again, its count starts at 1.
        voltas.erase(lowerText(name));
    }
}

void Vigia::rodarVigia(const std::function<bool(std::int64_t ms)>& pausa) {
    for (;;) {
        bool fast;
        {
            const std::lock_guard<std::mutex> held(lock);
            // Read once per turn, so the sample and the pause after it agree. A request that
            // arrives during either takes effect on the next turn.
            fast = clock_.nowMs() < fastUntil;
        }
        // A sample that throws is noted and the next one comes as usual.
        (void)semTerminar("amostra de processos", [&] { amostra(fast); });
        if (!pausa(fast ? kRapidoMs : kLentoMs)) return;
    }
}

Picture Vigia::foto() const {
    const std::lock_guard<std::mutex> held(lock);
    // The values fill Picture by position, so their order must follow its members. One lock over
    // the whole copy keeps them from the same sample.
    return {cpuTotal, procs, ownTree, voltas, ancestors};
}

}  // namespace raz::monitor
