#pragma once

#include "measure/probe.hpp"

namespace raz::measure::win32 {

// The performance counter, CreateWaitableTimerExW (high resolution where Windows 10 1803 and
// later offer it, the ordinary timer otherwise), GetDiskFreeSpaceExW, and a scratch file read
// with FILE_FLAG_NO_BUFFERING into a page-aligned buffer.
class RealProbe final : public Probe {
  public:
    std::int64_t nowUs() override;
    Result<std::unique_ptr<Timer>> timer() override;
    std::optional<std::uint64_t> freeBytes(const std::string& folder) override;
    Result<std::unique_ptr<ScratchFile>> scratch(const std::string& path,
                                                 std::uint64_t bytes) override;
};

}  // namespace raz::measure::win32
