#include "run/noise.hpp"

#include <string>

#include "core/text.hpp"

namespace raz::run {
namespace {

constexpr std::string_view kNoise[] = {
    "pressione",
    "press any",
    "pedindo permissao",
    "active code page",
    "página de código ativa",
    "pagina de codigo",
};

}  // namespace

bool isNoise(std::string_view line) {
    const std::string_view trimmed = trimSpace(line);
    if (trimmed.empty()) return true;
    // Every output line passes here: one buffer per thread spares an allocation per line.
    thread_local std::string text;
    text.clear();
    appendLower(text, trimmed);
    for (auto phrase : kNoise)
        if (text.find(phrase) != std::string::npos) return true;
    return false;
}

}  // namespace raz::run
