// The running processes as the monitor sees them: the process list, the details of one
// process, the system's times, the names of the running programs, and the two name sets that
// keep Windows and this program's own helpers out of the picture.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "run/command.hpp"
#include "winapi/processes.hpp"

namespace raz::monitor {

// One process in one picture.
struct ProcInfo {
    std::uint32_t PID = 0;
    std::uint32_t PPID = 0;    // parent id as the snapshot reports it
    std::string Name;          // executable file name, case kept
    std::string Path;          // empty when unknown
    double CPU = 0;            // percent of the whole machine over the last interval
    std::int64_t MemMB = 0;    // working set in MiB, truncated
    std::int64_t created = 0;  // creation time (FILETIME count): tells a reused PID apart
};

// Every process in snapshot order with PID, PPID and Name; empty when no snapshot was had.
std::vector<ProcInfo> listProcs(winapi::Processes& procs);

struct ProcDetails {
    std::int64_t cpu = 0;  // kernel + user, 100-ns units
    std::int64_t created = 0;
    std::int64_t memMB = 0;
    std::string path;
    bool ok = false;
};
// All zero and not ok when the process cannot be opened or its times cannot be read.
ProcDetails procDetalhes(winapi::Processes& procs, std::uint32_t pid);

winapi::SystemTimes sysTimes(winapi::Processes& procs);

// The lower-case names of the running processes; when the process list gives none, the names
// that "tasklist.exe /fo csv /nh" prints.
std::set<std::string> processosAbertos(winapi::Processes& procs, run::Runner& runner);
// processosAbertos over the program's process table and runner: what the monitor gives the
// parts that close or look for running programs (games, Game Mode).
class OpenPrograms {
  public:
    OpenPrograms(winapi::Processes& procs, run::Runner& runner) : procs_(procs), runner_(runner) {}
    std::set<std::string> names() const { return processosAbertos(procs_, runner_); }

  private:
    winapi::Processes& procs_;
    run::Runner& runner_;
};
// The image names of tasklist's CSV lines, lower-cased. Only the first kTasklistBytes of the
// output are read.
inline constexpr std::size_t kTasklistBytes = 4u << 20;
std::set<std::string> nomesDoTasklist(std::string_view output);

// Never killed from the monitor; flagged as protected in its list. Lower-case names.
const std::set<std::string, std::less<>>& processosProtegidos();
// Never tracked as coming back: Windows' own processes and what this program starts.
const std::set<std::string, std::less<>>& processosDoSistema();

// The Windows folder as a lower-case prefix with one trailing backslash ("c:\windows\"), from
// the value of "SystemRoot"; a lone backslash when that is empty.
std::string prefixoWindows(std::string_view systemRoot);
// True when the lower-cased path begins with the prefix; never for the lone backslash.
bool naPastaWindows(std::string_view prefix, std::string_view path);

}  // namespace raz::monitor
