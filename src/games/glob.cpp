#include "games/glob.hpp"

#include <set>

#include "core/text.hpp"

namespace raz::games {
namespace {

bool separator(char c) {
    return c == '\\' || c == '/';
}

bool letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The start of the next UTF-8 character after the one at i.
std::size_t nextChar(std::string_view s, std::size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

std::string child(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (out.empty() || out.back() != '\\') out += '\\';
    out += name;
    return out;
}

void expandInto(winapi::FileQueries& fs, std::string_view pattern, std::vector<std::string>& out) {
    const std::size_t w = pattern.find_first_of("*?");
    if (w == std::string_view::npos) {
        if (fs.status(std::string(pattern))) out.emplace_back(pattern);
        return;
    }
    const std::size_t start = pattern.rfind('\\', w);
    if (start == std::string_view::npos) return;  // a relative pattern names nothing here
    std::string folder(pattern.substr(0, start));
    if (folder.size() == 2 && folder[1] == ':') folder += '\\';  // a drive's root
    const std::size_t end = pattern.find('\\', w);
    const std::string_view element = pattern.substr(start + 1, end - start - 1);
    const std::string_view rest =
        end == std::string_view::npos ? std::string_view() : pattern.substr(end + 1);
    auto entries = fs.children(folder, kFolderLimit);
    if (!entries) return;
    for (const auto& e : *entries) {
        if (!matchName(element, e.name)) continue;
        if (rest.empty()) {
            out.push_back(child(folder, e.name));
        } else if (e.directory) {
            expandInto(fs, child(child(folder, e.name), rest), out);
        }
    }
}

}  // namespace

std::string cleanPath(std::string_view in) {
    if (in.empty()) return {};
    std::string p(in);
    for (auto& c : p)
        if (c == '/') c = '\\';
    std::string volume;
    if (p.size() >= 2 && p[1] == ':' && letter(p[0])) {
        volume = p.substr(0, 2);
    } else if (p.size() >= 3 && p[0] == '\\' && p[1] == '\\' && p[2] != '\\') {
        // \\server\share is the volume, as a drive letter is.
        const std::size_t server = p.find('\\', 2);
        const std::size_t share =
            server == std::string::npos ? std::string::npos : p.find('\\', server + 1);
        volume = p.substr(0, share);
    }
    const bool rooted = volume.size() < p.size() && p[volume.size()] == '\\';
    std::vector<std::string_view> parts;
    const std::string_view rest = std::string_view(p).substr(volume.size());
    for (std::size_t i = 0; i <= rest.size();) {
        std::size_t j = rest.find('\\', i);
        if (j == std::string_view::npos) j = rest.size();
        const std::string_view e = rest.substr(i, j - i);
        if (e == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!rooted) {
                parts.push_back(e);
            }
        } else if (!e.empty() && e != ".") {
            parts.push_back(e);
        }
        i = j + 1;
    }
    std::string out = volume;
    if (rooted) out += '\\';
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '\\';
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

std::string joinClean(std::initializer_list<std::string_view> elements) {
    std::string out;
    for (auto e : elements) {
        if (e.empty()) continue;
        if (!out.empty()) out += '\\';
        out += e;
    }
    return cleanPath(out);
}

bool hasWildcard(std::string_view path) {
    return path.find_first_of("*?") != std::string_view::npos;
}

bool plainFullPath(std::string_view p) {
    if (hasWildcard(p)) return false;
    if (p.size() >= 3 && letter(p[0]) && p[1] == ':' && separator(p[2])) return true;
    return p.size() >= 3 && separator(p[0]) && separator(p[1]) && !separator(p[2]);
}

bool matchName(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n = nextChar(name, n);
        } else if (p < pattern.size() && folded(pattern[p]) == folded(name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // The last "*" takes one more character and the rest is tried again.
            p = starP + 1;
            n = starN = nextChar(name, starN);
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<std::string> expand(winapi::FileQueries& fs, std::string_view pattern) {
    std::vector<std::string> out;
    expandInto(fs, pattern, out);
    return out;
}

std::vector<std::string> globExisting(winapi::FileQueries& fs,
                                      const std::vector<std::string>& patterns) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& pattern : patterns)
        for (auto& path : expand(fs, pattern))
            if (seen.insert(asciiLowered(path)).second) out.push_back(std::move(path));
    return out;
}

}  // namespace raz::games
