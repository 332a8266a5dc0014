// The embedded assets and their unscrambling.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace raz::obf {

// r starts at the initial byte; for each i, r ^= stored[i] ^ key[i % 16] and out[i] = r.
std::string unscramble(std::span<const std::uint8_t> stored,
                       const std::array<std::uint8_t, 16>& key, std::uint8_t seed);
// The inverse, for tests and tools: stored[i] = plain[i] ^ plain[i-1] ^ key[i % 16].
std::string scramble(std::string_view plain, const std::array<std::uint8_t, 16>& key,
                     std::uint8_t seed);

// The assets as stored in the executable.
std::span<const std::uint8_t> storedPage();
std::span<const std::uint8_t> storedScripts();
std::string_view iconPng();

// Unscrambled forms.
std::string page();
std::string scriptsArchive();  // a gzip stream holding a tar archive

}  // namespace raz::obf
