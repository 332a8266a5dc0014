// Texts handed to Windows: a NUL character inside a text would make Windows read it cut
// short (as the root key, the default value or a shorter command line), so such texts are
// refused before any call.
#pragma once

#include <string_view>

#include "core/result.hpp"

namespace raz::winapi {

inline bool hasNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}
inline Error nulTextError() {
    return Error{"texto com caractere nulo"};
}

}  // namespace raz::winapi
