// The user settings that take effect at once through SystemParametersInfoW: the tweaks that
// change mouse acceleration or visual effects call these after their .reg import, so the
// user sees the change without signing out.
#pragma once

#include <array>
#include <cstdint>

namespace raz::winapi {

class SysParams {
  public:
    virtual ~SysParams() = default;
    // SPI_SETANIMATION with the given parameter and no data, saved and broadcast; the
    // broadcast is what makes Explorer re-read the effects that a .reg import changed.
    virtual bool setAnimation(std::uint32_t param) = 0;
    // SPI_SETMOUSE with the two thresholds and the acceleration, saved and broadcast.
    virtual bool setMouse(const std::array<std::int32_t, 3>& values) = 0;
};

}  // namespace raz::winapi
