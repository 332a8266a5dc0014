// SHA-256 (FIPS 180-4), for telling whether a file is still the one we wrote.
#pragma once

#include <string>
#include <string_view>

namespace raz {

// The digest of bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace raz
