// The optimization actions as a part of the program: the catalogue, "/api/run" and the tool
// shortcuts.
#pragma once

#include <memory>

#include "actions/runner.hpp"
#include "actions/step.hpp"
#include "core/module.hpp"

namespace raz::actions {

class ActionsModule final : public Module {
  public:
    explicit ActionsModule(const Services& services);
    void join(Wiring& wiring) override;
    // ActionRunner::runInternal, for the parts that run an action themselves (after join).
    Status runInternal(const std::string& id, const Emitter& emit) {
        return runner_ ? runner_->runInternal(id, emit) : fail("ações ainda não prontas");
    }

  private:
    Env env_;
    ProcessState& state_;
    std::unique_ptr<ActionRunner> runner_;
};

}  // namespace raz::actions
