// Background threads: a body that throws is caught at its top, noted on the error output with
// the part it belongs to, and the part goes on or stops cleanly; an exception never leaves a
// thread (that would end the whole program through std::terminate).
#pragma once

#include <cstdio>
#include <exception>
#include <string_view>

namespace raz {

// One line on the error output: "RAZ Edevuradov: <onde>: <what>".
inline void anotarFalha(std::string_view onde, std::string_view what) noexcept {
    std::fprintf(stderr, "RAZ Edevuradov: %.*s: %.*s\n", static_cast<int>(onde.size()), onde.data(),
                 static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
}

// Runs body; true when it returned, false when it threw (and the exception was noted).
template <class F>
bool semTerminar(std::string_view onde, F&& body) noexcept {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        anotarFalha(onde, e.what());
    } catch (...) {
        anotarFalha(onde, "exceção desconhecida");
    }
    return false;
}

}  // namespace raz
