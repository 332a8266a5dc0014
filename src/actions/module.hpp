// The optimization actions as a part of the program: the catalogue, "/api/run" and the tool
// shortcuts. The catalogue runs operations of the Game Mode, startup and games parts, given
// here.
#pragma once

#include <memory>

#include "actions/history.hpp"
#include "actions/parts.hpp"
#include "actions/runner.hpp"
#include "actions/step.hpp"
#include "core/module.hpp"

namespace raz::actions {

class ActionsModule final : public Module {
  public:
    ActionsModule(const Services& services, GameModeSteps& gameMode, StartupSteps& startup,
                  GameSteps& games, AppliedSteps& applied);
    void join(Wiring& wiring) override;
    // ActionRunner::runInternal, for the parts that run an action themselves (after join).
    Status runInternal(const std::string& id, const Emitter& emit) {
        return runner_ ? runner_->runInternal(id, emit) : fail("ações ainda não prontas");
    }

  private:
    StepDeps env_;
    CatalogueDeps parts_;
    ProcessState& state_;
    RunHistory history_;
    std::unique_ptr<ActionRunner> runner_;
};

}  // namespace raz::actions
