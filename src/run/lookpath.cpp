#include "run/lookpath.hpp"

#include <cctype>
#include <vector>

#include "core/paths.hpp"

namespace raz::run {

std::optional<std::string> lookPath(std::string_view program, std::string_view pathVar,
                                    std::string_view pathExt,
                                    const std::function<bool(const std::string&)>& isFile) {
    if (program.empty()) return std::nullopt;
    if (program.find_first_of("\\/:") != std::string_view::npos) return std::string(program);
    auto split = [](std::string_view list) {
        std::vector<std::string> items;
        while (!list.empty()) {
            const auto pos = list.find(';');
            std::string item(list.substr(0, pos));
            std::erase(item, '"');
            if (!item.empty()) items.push_back(std::move(item));
            if (pos == std::string_view::npos) break;
            list.remove_prefix(pos + 1);
        }
        return items;
    };
    std::vector<std::string> exts{""};
    if (program.find('.') == std::string_view::npos) {
        exts = split(pathExt.empty() ? ".com;.exe;.bat;.cmd" : pathExt);
    }
    for (const auto& dir : split(pathVar)) {
        const bool absolute =
            (dir.size() >= 3 && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':' &&
             (dir[2] == '\\' || dir[2] == '/')) ||
            dir.starts_with("\\\\");
        if (!absolute) continue;
        for (const auto& ext : exts) {
            std::string candidate = joinPath(dir, std::string(program) + ext);
            if (isFile(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace raz::run
