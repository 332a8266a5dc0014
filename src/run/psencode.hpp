// The form that PowerShell's -EncodedCommand takes: the script as UTF-16LE bytes (no
// byte-order mark, no terminating zero) in standard Base64 with its "=" padding, so that the
// script needs no quoting of any kind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace raz::run {

std::string encodeScript(std::string_view script);
// nullopt when the text is not Base64 or not a whole number of UTF-16 units.
std::optional<std::string> decodeScript(std::string_view encoded);

}  // namespace raz::run
