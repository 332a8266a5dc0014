#include "winapi/cmdline.hpp"

namespace raz::winapi {

std::string quoteArg(std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos) {
        return std::string(arg);
    }
    std::string out = "\"";
    std::size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') slashes = slashes * 2 + 1;
        out.append(slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    out += '"';
    return out;
}

std::string joinCommandLine(std::string_view program, const std::vector<std::string>& args) {
    std::string line = quoteArg(program);
    for (const auto& a : args) {
        line += ' ';
        line += quoteArg(a);
    }
    return line;
}

}  // namespace raz::winapi
