/*
 * Stands in for the system parameter calls: each setter appends its argument to its own vector and
 * then returns the one shared flag, so a call told to fail is recorded too.
 */
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "winapi/sysparams.hpp"

namespace raz::fakes {

// Records every call; answers with `result`.
class FakeSysParams final : public winapi::SysParams {
  public:
    bool result = true;
    std::vector<std::uint32_t> animation;
    std::vector<std::array<std::int32_t, 3>> mouse;

    bool setAnimation(std::uint32_t param) override {
        animation.push_back(param);
        return result;
    }
    bool setMouse(const std::array<std::int32_t, 3>& values) override {
        mouse.push_back(values);
        return result;
    }
};

}  // namespace raz::fakes
