// The program: the start sequence, the parts it is made of and the life of the process.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "actions/action_table.hpp"
#include "autogame/module.hpp"
#include "core/clock.hpp"
#include "core/module.hpp"
#include "core/state.hpp"
#include "main/heartbeat.hpp"
#include "main/tray.hpp"
#include "main/window.hpp"
#include "obf/obf.hpp"
#include "run/scripts.hpp"
#include "server/frame.hpp"
#include "server/listener.hpp"
#include "status/status.hpp"
#include "update/update.hpp"
#include "winapi/system.hpp"

namespace raz::app {

inline constexpr const char* kAppName = "RAZ Edevuradov";

// What the start sequence takes besides the platform; tests change them.
struct StartOptions {
    // Whether a browser's executable is there; unset, the platform's file queries say.
    ExistsFn exists = {};
    // The gzip stream of the shipped scripts (unscrambled on every call).
    std::function<std::string()> scriptsArchive = obf::scriptsArchive;
    std::string listenHost = "127.0.0.1";
    // The notification area; none: the program ends with its window.
    Tray* tray = nullptr;
};

class App {
  public:
    explicit App(const Platform& platform, StartOptions options = {});
    // The real program never gets here: it ends (endProcess) while the server still runs.
    // A test does, and the server is stopped first.
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // main(): the start sequence, then the heartbeat loop; 0 on every path.
    int run();
    const ProcessState& state() const { return state_; }

  private:
    // Every part of the program, in order: one line each.
    void addModules(const Services& services);
    // The second copy: the running one opens its window, or the player is told it runs.
    void handOver();
    // The notification area's side of the program's life (none without a tray).
    // Opens the window on a fresh one-time code.
    Status showWindow();
    Lifetime startTray();
    // Adds one module and hands it back, so that a later module can be given what it offers.
    template <class M, class... Args>
    M& add(Args&&... args) {
        auto m = std::make_unique<M>(std::forward<Args>(args)...);
        M& ref = *m;
        modules_.push_back(std::move(m));
        return ref;
    }

    const Platform& platform_;
    const StartOptions options_;
    ProcessState state_;
    // The app data folder, held from the start's check to the end of the process (it outlives
    // everything below that uses the folder).
    std::shared_ptr<void> appDirHold_;
    std::string pageHost_;  // the listener's address, "127.0.0.1:<port>"
    std::unique_ptr<run::ScriptFolder> scripts_;
    server::Listener listener_;
    std::unique_ptr<server::Frame> frame_;
    server::Router router_;
    actions::ActionTable actions_;
    std::unique_ptr<status::TweakStatus> status_;
    std::vector<std::unique_ptr<Module>> modules_;
    autogame::AutoGameModule* autoGame_ = nullptr;
    std::atomic<bool> quit_{false};
    update::Pause oldExePause_;
    std::unique_ptr<update::OldExeCleaner> oldExe_;
    std::thread server_;
};

}  // namespace raz::app
