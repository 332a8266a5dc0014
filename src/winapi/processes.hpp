// The process table: who runs, and what one process costs. The real calls (Tool Help,
// OpenProcess, GetProcessTimes, K32GetProcessMemoryInfo, QueryFullProcessImageNameW,
// GetSystemTimes) live in win32/processes.hpp; tests script a fake table (tests/fakes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace raz::winapi {

// One process as the snapshot reports it.
struct ProcessEntry {
    std::uint32_t pid = 0;
    std::uint32_t parent = 0;  // the parent's id when the process started; it may be gone
    std::string name;          // executable file name, case kept, with extension
    bool operator==(const ProcessEntry&) const = default;
};

// What an open process tells about itself.
struct ProcessDetails {
    std::int64_t cpuTime = 0;      // kernel + user time, 100-ns units
    std::int64_t created = 0;      // creation time as a FILETIME count
    std::uint64_t workingSet = 0;  // bytes; 0 when the memory query failed
    std::string path;              // full path of the executable; empty when unknown
};

// Idle, kernel and user times of all processors together (100-ns units). Kernel time
// includes idle time.
struct SystemTimes {
    std::int64_t idle = 0;
    std::int64_t kernel = 0;
    std::int64_t user = 0;
};

class Processes {
  public:
    virtual ~Processes() = default;
    // Every process, in snapshot order; empty when no snapshot could be taken.
    virtual std::vector<ProcessEntry> snapshot() = 0;
    // nullopt when the process cannot be opened for limited queries or its times cannot be read.
    virtual std::optional<ProcessDetails> details(std::uint32_t pid) = 0;
    // All zero when the system cannot say.
    virtual SystemTimes systemTimes() = 0;
    // This program's own process id.
    virtual std::uint32_t currentPid() = 0;
    // Milliseconds since Windows started (GetTickCount64).
    virtual std::uint64_t uptimeMs() = 0;
};

}  // namespace raz::winapi
