// The real Runner: processes started hidden with CreateProcessW, standard output and error on
// one anonymous pipe.
#pragma once

#include "run/command.hpp"

namespace raz::run::win32 {

class RealRunner final : public Runner {
  public:
    Status streamCmd(const Command& command, const Emitter& emit) override;
    std::string outputOf(const Command& command) override;
    Status sysRun(const std::string& program, const std::vector<std::string>& args) override;
};

}  // namespace raz::run::win32
