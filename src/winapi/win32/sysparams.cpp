// SystemParametersInfoW (user32).
#include "winapi/win32/sysparams.hpp"

#include "winapi/win32/win32.hpp"

namespace raz::winapi::win32 {
namespace {

constexpr UINT kSaveAndBroadcast = SPIF_UPDATEINIFILE | SPIF_SENDCHANGE;  // 3

}  // namespace

bool RealSysParams::setAnimation(std::uint32_t param) {
    return SystemParametersInfoW(SPI_SETANIMATION, param, nullptr, kSaveAndBroadcast) != 0;
}

bool RealSysParams::setMouse(const std::array<std::int32_t, 3>& values) {
    // SPI_SETMOUSE reads an array of three ints; Windows does not write to it.
    int data[3] = {values[0], values[1], values[2]};
    return SystemParametersInfoW(SPI_SETMOUSE, 0, data, kSaveAndBroadcast) != 0;
}

}  // namespace raz::winapi::win32
