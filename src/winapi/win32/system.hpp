#pragma once

#include <mutex>

#include "winapi/system.hpp"
#include "winapi/win32/win32.hpp"

namespace raz::winapi::win32 {

class RealSystem final : public System {
  public:
    bool isUserAnAdmin() override;
    std::string otherAccount() override;
    std::string exePath() override;
    bool singleInstance() override;
    void releaseSingleInstance() override;
    void msgBox(const std::string& caption, const std::string& text) override;
    Status shellExec(const std::string& verb, const std::string& file, const std::string& params,
                     const std::string& dir) override;
    Status openAsDesktopUser(const std::string& address) override;
    std::string randomBytes(std::size_t n) override;
    std::string env(const std::string& name) override;
    std::optional<MemStatus> memStatus() override;
    std::uint64_t tickCount64() override;
    Status startDetached(const std::string& exe, const std::string& commandLine) override;
    std::string systemDir() override;
    std::string knownFolder(KnownFolder which) override;
    Result<std::shared_ptr<void>> actAsPlayer() override;
    std::string windowsDir() override;
    std::string programFiles() override;
    std::string programFilesX86() override;
    Status secureProcessDefaults() override;

  private:
    Handle mutex_;  // held for the life of the process
    std::once_flag accountOnce_;
    std::string otherAccount_;  // the user does not change while the program runs
};

// Ends this process with the code at once, its threads wherever they are. Not ExitProcess: that
// kills the other threads and then runs every DLL's and the runtime's detach code, which waits
// forever for a lock that a killed thread held (the threads' library, the loader, the heap).
// The program ends while its server and parts still run, and writes nothing that needs it.
[[noreturn]] void endProcess(int code);

}  // namespace raz::winapi::win32
