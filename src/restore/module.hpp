// "Restaurar como estava": before a tweak whose apply step is a shipped .reg file is applied for
// the first time, what that file is about to change is saved in the app data folder; the action
// "restaurar_<key>" puts exactly that back, and "/api/antes" lists the tweaks that have a copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/registry.hpp"
#include "actions/step.hpp"
#include "core/module.hpp"
#include "restore/snapshot.hpp"

namespace raz::restore {

inline constexpr std::size_t kMaxSnapshotBytes = 4u << 20;

// The saved copies, one file per tweak ("antes_<key>.json"), kept until restored and never
// replaced by a later application.
class Snapshots {
  public:
    Snapshots(winapi::Registry& reg, winapi::FileOps& files, winapi::FileQueries& queries,
              run::ScriptFolder& scripts, std::string appDir, const actions::Registry& actions)
        : reg_(reg),
          files_(files),
          queries_(queries),
          scripts_(scripts),
          appDir_(std::move(appDir)),
          actions_(actions) {}

    // Before an action runs: a copy for every tweak it applies through a .reg file that has
    // none yet. What cannot be read or saved gets no copy.
    void beforeRun(std::string_view id);
    // The step of "restaurar_<key>".
    Status restore(std::string_view key, const actions::Emitter& emit);
    // The keys of the tweaks with a copy, in the catalogue's order.
    std::vector<std::string> keys();

    // The tweak's .reg apply file, relative to the script folder; nullopt when it has none.
    std::optional<std::string> applyFileOf(std::string_view key) const;
    std::string pathOf(std::string_view key) const;

  private:
    std::optional<Snapshot> load(std::string_view key);

    winapi::Registry& reg_;
    winapi::FileOps& files_;
    winapi::FileQueries& queries_;
    run::ScriptFolder& scripts_;
    std::string appDir_;
    const actions::Registry& actions_;
};

class RestoreModule final : public Module {
  public:
    explicit RestoreModule(const Services& services);
    void join(Wiring& wiring) override;

  private:
    Services services_;
    std::optional<Snapshots> snapshots_;
};

}  // namespace raz::restore
