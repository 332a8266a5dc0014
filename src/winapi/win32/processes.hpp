#pragma once

#include "winapi/processes.hpp"

namespace raz::winapi::win32 {

class RealProcesses final : public Processes {
  public:
    std::vector<ProcessEntry> snapshot() override;
    std::optional<ProcessDetails> details(std::uint32_t pid) override;
    SystemTimes systemTimes() override;
    std::uint32_t currentPid() override;
    std::uint64_t uptimeMs() override;
};

}  // namespace raz::winapi::win32
