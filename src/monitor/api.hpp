// The monitor's routes: the live summary, the count of returning programs, why one comes back,
// closing a program, blocking and restoring causes, and forgetting returning programs. Each
// route is a method here that gives its JSON reply, so the tests need no sockets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "monitor/causas.hpp"
#include "monitor/drives.hpp"
#include "monitor/sensores.hpp"
#include "monitor/vigia.hpp"
#include "run/command.hpp"
#include "winapi/processes.hpp"
#include "winapi/system.hpp"

namespace raz::server {
struct Routes;
}

namespace raz::monitor {

// One row of the heaviest programs: every process of one name.
struct TopItem {
    std::string Name;
    std::string Path;
    double CPU = 0;
    std::int64_t MemMB = 0;
    int N = 0;
    std::uint32_t PID = 0;
    bool Prot = false;
};

// The processes grouped by lower-cased name in picture order (this program's own tree and PIDs 0
// and 4 left out; a row holding a process this program was started from is protected), CPU
// rounded to one decimal, heaviest first by CPU × 30 + MiB / 40, at most 12.
std::vector<TopItem> topItems(const std::vector<ProcInfo>& procs,
                              const std::set<std::uint32_t>& ownTree,
                              const std::set<std::uint32_t>& ancestors = {});
// Most frequent first; on equal counts the latest return first.
std::vector<Volta> ordenarVoltas(const std::map<std::string, Volta>& voltas);
// Names the kill route refuses: empty, protected, or with a path character or a wildcard.
bool killRecusado(std::string_view name);
// A block for a program the sampler has not seen come back or open.
inline constexpr std::string_view kProgramaDesconhecido =
    "esse programa não está aberto nem entre os que voltam; nada foi mudado";
inline constexpr std::string_view kKillRecusado =
    "Esse programa é do Windows e não pode ser fechado por aqui.";

// The processor's name as the registry gives it, white space runs collapsed and trimmed.
std::string limparNomeCpu(std::string_view raw);

struct MonitorApiDeps {
    Vigia& vigia;
    SensorFeed& sensors;
    Causes& causas;
    winapi::System& sys;
    winapi::Processes& procs;
    run::Runner& runner;
    Clock& clock;
    std::string cpuName;
    std::function<std::string()> gpuDoMonitor;  // the primary display's adapter, or empty
    std::function<std::vector<DiscoInfo>()> discos;
    std::function<void()> invalidateStatus;
};

class MonitorApi {
  public:
    static constexpr std::int64_t kPausaMs = 400;

    explicit MonitorApi(MonitorApiDeps fontes) : sources_(std::move(fontes)) {}

    nlohmann::ordered_json resumo();
    nlohmann::ordered_json count();
    nlohmann::ordered_json why(std::string_view name, std::string_view path);
    nlohmann::ordered_json kill(std::string_view name);
    // Blocks the cause of cause's Tipo, ID and Loc among those found now for prog, a program
    // the sampler knows (see Causes::desligarCausa).
    nlohmann::ordered_json block(const Causa& cause, std::string_view prog);
    nlohmann::ordered_json blocked();
    // Entry i; with prog given, only when entry i is that program's ("item não encontrado").
    nlohmann::ordered_json unblock(std::string_view i, std::string_view prog = {});
    nlohmann::ordered_json clear(std::string_view name);

    // Adds the eight routes.
    void registrar(server::Routes& routes);

  private:
    MonitorApiDeps sources_;
};

}  // namespace raz::monitor
