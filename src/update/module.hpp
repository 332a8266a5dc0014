// The update as a part of the program: "/api/update", "/api/update/open" and
// "/api/update/apply" (registerUpdateAPI), over the Windows services of Ports.
#pragma once

#include <memory>

#include "core/module.hpp"
#include "update/update.hpp"

namespace raz::update {

class UpdateModule final : public Module {
  public:
    // Without ports (a build of the program's parts on fakes that do not offer them) the
    // update answers as if the manifest could not be had.
    UpdateModule(const Services& services, Ports* ports);
    ~UpdateModule() override;
    UpdateModule(const UpdateModule&) = delete;
    UpdateModule& operator=(const UpdateModule&) = delete;

    void join(Wiring& wiring) override;
    Updater& updater() { return *updater_; }

  private:
    struct Offline;
    std::unique_ptr<Offline> offline_;
    winapi::System& sys_;
    Pause pause_;
    std::unique_ptr<Updater> updater_;
};

// registerUpdateAPI: the three routes over an updater.
void registerUpdateAPI(server::Routes& routes, Updater& updater, winapi::System& sys);

}  // namespace raz::update
