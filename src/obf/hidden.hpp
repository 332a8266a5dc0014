// Built-in hidden strings: texts the executable must not hold as plain bytes (the update
// endpoint). Each byte is mixed with a repeating key table and a value drawn from its position;
// the mixing runs at compile time (consteval), so the plain literal never reaches the object
// file, and once at start to get the text back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace raz::obf {

inline constexpr std::array<std::uint8_t, 16> kHiddenKey = {
    0x3c, 0xe9, 0x52, 0x07, 0xb8, 0x6f, 0x91, 0x2a, 0xd5, 0x44, 0x1e, 0xa3, 0x7b, 0xc0, 0x08, 0x66};

// The position's share of the mix: an odd multiplier walks every byte value.
constexpr std::uint8_t positionByte(std::size_t i) {
    return static_cast<std::uint8_t>(i * 0x9d + 0x47);
}

constexpr std::uint8_t mixByte(std::uint8_t b, std::size_t i) {
    return static_cast<std::uint8_t>(b ^ kHiddenKey[i % kHiddenKey.size()] ^ positionByte(i));
}

// The stored form of a literal, computed by the compiler; the literal itself is not kept.
template <std::size_t N>
consteval std::array<std::uint8_t, N - 1> hide(const char (&plain)[N]) {
    std::array<std::uint8_t, N - 1> out{};
    for (std::size_t i = 0; i + 1 < N; ++i)
        out[i] = mixByte(static_cast<std::uint8_t>(plain[i]), i);
    return out;
}

// The plain text of stored bytes (the mix is its own inverse).
inline std::string reveal(std::span<const std::uint8_t> stored) {
    std::string out(stored.size(), '\0');
    for (std::size_t i = 0; i < stored.size(); ++i)
        out[i] = static_cast<char>(mixByte(stored[i], i));
    return out;
}

// The address of the update manifest; the caller appends the Unix time. Assembled once.
const std::string& updateEndpoint();

}  // namespace raz::obf
