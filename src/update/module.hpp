// The update as a part of the program: "/api/update", "/api/update/open" and
// "/api/update/apply" (registerUpdateAPI), over the platform's HTTP client, signature check and
// executable moves.
#pragma once

#include <memory>

#include "core/module.hpp"
#include "update/update.hpp"

namespace raz::update {

class UpdateModule final : public Module {
  public:
    explicit UpdateModule(const Services& services);
    ~UpdateModule() override;
    UpdateModule(const UpdateModule&) = delete;
    UpdateModule& operator=(const UpdateModule&) = delete;

    void join(Wiring& wiring) override;
    Updater& updater() { return *updater_; }

  private:
    winapi::System& sys_;
    Pause pause_;
    std::unique_ptr<Updater> updater_;
};

// registerUpdateAPI: the three routes over an updater.
void registerUpdateAPI(server::Routes& routes, Updater& updater, winapi::System& sys);

}  // namespace raz::update
