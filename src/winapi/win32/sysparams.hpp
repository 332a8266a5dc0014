#pragma once

#include "winapi/sysparams.hpp"

namespace raz::winapi::win32 {

class RealSysParams final : public SysParams {
  public:
    bool setAnimation(std::uint32_t param) override;
    bool setMouse(const std::array<std::int32_t, 3>& values) override;
};

}  // namespace raz::winapi::win32
