#include "run/psprelude.hpp"

namespace raz::run {

std::string psPrelude(std::initializer_list<std::string_view> modules) {
    std::string out(kPsAutoloadOff);
    out +=
        "\n$pastaModulos = [Environment]::SystemDirectory + "
        "'\\WindowsPowerShell\\v1.0\\Modules\\'\n";
    if (modules.size() == 0) return out;
    out += "Import-Module -Name ";
    bool first = true;
    for (const auto m : modules) {
        if (!first) out += ", ";
        first = false;
        out += "($pastaModulos + '";
        out += m;
        out += "')";
    }
    out += " -ErrorAction Stop\n";
    return out;
}

}  // namespace raz::run
