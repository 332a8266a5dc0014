// The update check and the self-replacement: the manifest behind the update endpoint, its
// 240-second cache, the download, the signature check and the move of the new executable into
// place, the restart into it, and the removal of the old one by the new copy.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "core/state.hpp"
#include "update/ports.hpp"
#include "update/signers.hpp"

namespace raz::winapi {
class System;
class FileOps;
}  // namespace raz::winapi

namespace raz::update {

// The manifest; a missing key reads as empty text.
struct UpdateInfo {
    std::string Versao;
    std::string Minima;
    std::string URL;
    std::string Notas;
};

inline constexpr std::size_t kManifestMaxBytes = 1 << 20;
inline constexpr std::size_t kDownloadMaxBytes = 209715200;  // 200 MiB
inline constexpr std::size_t kMinExeBytes = 1048576;         // 1 MiB
inline constexpr std::int64_t kManifestTotalMs = 8000;
inline constexpr std::int64_t kDownloadTotalMs = 300000;
inline constexpr std::int64_t kCacheMs = 240000;

// A JSON object whose keys are matched without regard to case; other keys are ignored, a
// key whose value is not a text (or null) makes the manifest unreadable.
Result<UpdateInfo> parseManifest(std::string_view body);

// The file version of an executable's version resource ("1.2.0.0"): the VS_FIXEDFILEINFO of
// its first VS_VERSION_INFO block; nullopt when it has none. Read from the bytes that are
// checked and placed, never from the file again.
std::optional<std::string> exeVersion(std::string_view exe);

// Picks the executable out of a download: the data itself when it begins with "MZ", else the
// first ".exe" entry of the ZIP archive it holds (empty when there is none).
Result<std::string> executableOf(std::string data);

// Waits that a stop can cut short: the background threads of the update pause through one, so
// that a test (and nothing else) can end them early. false once stopped.
class Pause {
  public:
    virtual ~Pause() = default;
    virtual bool wait(std::int64_t ms);
    void stop();

  private:
    std::mutex lock_;
    std::condition_variable signal_;
    bool stopped_ = false;
};

struct UpdaterDeps {
    HttpClient& http;
    Verifier& verifier;
    ExeFiles& exe;
    // Ends the process with the code (the restart's last step).
    std::function<void(int)> endProcess;
    winapi::System& sys;
    winapi::FileOps& files;
    Clock& clock;
    ProcessState& state;
    std::function<Status()> removeScripts;  // the script folder, before the restart
    std::string endpoint;                   // the manifest's address, the time appended
    Pause& pause;
    // The signer keys an update is taken from.
    std::vector<std::string> signerKeys = builtInSignerKeys();
};

class Updater {
  public:
    explicit Updater(UpdaterDeps deps) : deps_(std::move(deps)) {}
    // The program never gets here; a test does, and the restart thread is stopped first.
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    Result<UpdateInfo> checkUpdate();
    Status selfUpdate();

  private:
    Status replace(const std::string& data, const std::string& versao);
    void restart(std::string exePath, std::shared_ptr<HeldExe> held);

    UpdaterDeps deps_;
    std::mutex lock_;  // the update lock: the check and its cache
    std::optional<UpdateInfo> cache_;
    std::int64_t cachedAtMs_ = 0;
    std::mutex applyLock_;  // one apply at a time
    std::thread restart_;
};

// Whether name is a new copy that ExeFiles::stage wrote beside exeName.
bool isStagedName(std::string_view name, std::string_view exeName);

// cleanOldExe: removes the new copies an update that died left beside exePath, then up to 10
// times waits a second and deletes exePath + ".old"; stops once the deletion succeeds or
// nothing is there. Nothing is done for an empty path.
class OldExeCleaner {
  public:
    OldExeCleaner(winapi::FileOps& files, std::string exePath, Pause& pause);
    ~OldExeCleaner();
    OldExeCleaner(const OldExeCleaner&) = delete;
    OldExeCleaner& operator=(const OldExeCleaner&) = delete;

  private:
    Pause& pause_;
    std::thread thread_;
};

}  // namespace raz::update
