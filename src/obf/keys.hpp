// Key tables and initial bytes of the scrambled assets. tools/pack-assets.mjs reads these
// same lines to scramble the assets at build time.
#pragma once

#include <array>
#include <cstdint>

namespace raz::obf {

inline constexpr std::array<std::uint8_t, 16> kPageKey = {0x5a, 0x13, 0xc7, 0x8e, 0x21, 0xf4, 0x6b, 0x90,
                                                          0x3d, 0xa2, 0x4f, 0x17, 0xe8, 0x76, 0xb1, 0x09};
inline constexpr std::uint8_t kPageSeed = 0x6d;

inline constexpr std::array<std::uint8_t, 16> kScriptsKey = {0xa4, 0x39, 0x0e, 0xd2, 0x77, 0x5c, 0xe1, 0x18,
                                                             0x8b, 0x62, 0xf0, 0x2d, 0x94, 0x4a, 0xc3, 0x7f};
inline constexpr std::uint8_t kScriptsSeed = 0xb2;

}  // namespace raz::obf
