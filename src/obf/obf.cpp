/*
 * Converts the embedded assets to and from their stored form, using a repeating 16-byte key and a
 * running byte that links each byte to the one before.
 */
#include "obf/obf.hpp"

#include "obf/keys.hpp"

namespace raz::obf {

std::string unscramble(std::span<const std::uint8_t> stored,
                       const std::array<std::uint8_t, 16>& key, std::uint8_t seed) {
    std::string out(stored.size(), '\0');
    std::uint8_t r = seed;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // With seed 0x10 and key bytes 0x01, 0x02, stored 0x50, 0x01 gives 0x41, then 0x42.
        r = static_cast<std::uint8_t>(r ^ stored[i] ^ key[i % 16]);
        out[i] = static_cast<char>(r);
    }
    return out;
}

std::string scramble(std::string_view plain, const std::array<std::uint8_t, 16>& key,
                     std::uint8_t seed) {
    std::string out(plain.size(), '\0');
    std::uint8_t prev = seed;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const auto p = static_cast<std::uint8_t>(plain[i]);
        out[i] = static_cast<char>(p ^ prev ^ key[i % 16]);
        // The plain byte is carried on, matching r in unscramble.
        prev = p;
    }
    return out;
}

std::string page() {
    return unscramble(storedPage(), kPageKey, kPageSeed);
}
std::string scriptsArchive() {
    return unscramble(storedScripts(), kScriptsKey, kScriptsSeed);
}

}  // namespace raz::obf
