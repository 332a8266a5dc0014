// Console chatter that never reaches the page: empty lines, pause prompts, code-page notices.
#pragma once

#include <string_view>

namespace raz::run {

// The line, trimmed and in lower case (Unicode's), is empty or holds one of the phrases of
// pause prompts and code-page notices, in Portuguese or English.
bool isNoise(std::string_view line);

}  // namespace raz::run
