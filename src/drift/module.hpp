// "O Windows desfez" as a part of the program: it watches every action to keep the record of
// applied tweaks, and answers "/api/desfeitos" and "/api/desfeitos/ignorar".
#pragma once

#include <optional>

#include "core/module.hpp"
#include "drift/record.hpp"

namespace raz::drift {

class DriftModule final : public Module {
  public:
    explicit DriftModule(const Services& services);
    void join(Wiring& wiring) override;

    AppliedRecord& record() { return record_; }

  private:
    AppliedRecord record_;
};

}  // namespace raz::drift
