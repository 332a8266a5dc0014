#include "winapi/environment.hpp"

#include <algorithm>
#include <cctype>

#include "core/paths.hpp"
#include "core/text.hpp"

namespace raz::winapi {
namespace {

// Windows' limit for one variable's value, in characters.
constexpr std::size_t kMaxValue = 32767;

std::string upperName(std::string_view name) {
    std::string out(name);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool usable(std::string_view name, std::string_view value) {
    return !name.empty() && name.find_first_of(std::string_view("=\0", 2)) == name.npos &&
           value.find('\0') == value.npos && value.size() < kMaxValue;
}

bool isAbsolute(std::string_view path) {
    return (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
            path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
           path.starts_with("\\\\");
}

}  // namespace

EnvVars childEnvironment(const EnvVars& system,
                         const std::function<std::string(std::string_view)>& user,
                         const ChildFolders& folders) {
    EnvVars out;
    auto set = [&](std::string_view name, std::string value) {
        if (!usable(name, value)) return;
        const std::string key = upperName(name);
        for (auto& [n, v] : out) {
            if (upperName(n) == key) {
                v = std::move(value);
                return;
            }
        }
        out.emplace_back(std::string(name), std::move(value));
    };
    for (const auto& [name, value] : system) set(name, value);
    for (const auto name : kUserVariables) {
        if (std::string value = user(name); !value.empty()) set(name, std::move(value));
    }
    const std::string& sys = folders.system;
    set("ComSpec", joinPath(sys, "cmd.exe"));
    set("PATH", sys + ";" + folders.windows + ";" + joinPath(sys, "Wbem") + ";" +
                    joinPath(sys, "WindowsPowerShell\\v1.0"));
    set("PSModulePath", joinPath(sys, "WindowsPowerShell\\v1.0\\Modules"));
    set("NoDefaultCurrentDirectoryInExePath", "1");
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return upperName(a.first) < upperName(b.first); });
    return out;
}

std::optional<std::string> toolPath(std::string_view program, std::string_view systemDir) {
    if (program.empty()) return std::nullopt;
    if (program.find_first_of("\\/:") != program.npos) {
        if (isAbsolute(program)) return std::string(program);
        return std::nullopt;
    }
    if (!isAbsolute(systemDir)) return std::nullopt;
    if (equalsNoCase(program, "powershell.exe"))
        return joinPath(systemDir, "WindowsPowerShell\\v1.0\\powershell.exe");
    return joinPath(systemDir, program);
}

std::optional<std::string> driveOf(std::string_view text) {
    if (text.size() != 2 || text[1] != ':' || !std::isalpha(static_cast<unsigned char>(text[0])) ||
        static_cast<unsigned char>(text[0]) >= 0x80)
        return std::nullopt;
    return std::string{static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))), ':'};
}

}  // namespace raz::winapi
