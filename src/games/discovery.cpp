#include "games/discovery.hpp"

#include <nlohmann/json.hpp>
#include <set>

#include "core/paths.hpp"
#include "core/text.hpp"
#include "games/glob.hpp"

namespace raz::games {
namespace {

constexpr std::string_view kShellFolders =
    R"(Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders)";

bool nameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string singleBackslashes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') ++i;
    }
    return out;
}

// A folder named by outside data (an environment variable, the registry), cleaned; "" when it
// is not a full path of its own.
std::string fullFolder(std::string_view path) {
    std::string p = cleanPath(path);
    return plainFullPath(p) ? p : std::string();
}

// A finder's folder under the folder an environment variable names; never without it.
std::optional<std::string> folderIn(Discovery& d, const char* variable, std::string_view rel) {
    const std::string base = fullFolder(d.env(variable));
    if (base.empty()) return std::nullopt;
    std::string p = joinClean({base, rel});
    if (!d.exists(p)) return std::nullopt;
    return p;
}

}  // namespace

std::vector<std::string> libraryPaths(std::string_view vdf, std::size_t limit) {
    constexpr std::string_view key = "\"path\"";
    std::vector<std::string> out;
    std::size_t i = vdf.find(key);
    while (i != std::string_view::npos && out.size() < limit) {
        std::size_t j = i + key.size();
        while (j < vdf.size() && isAsciiSpace(vdf[j])) ++j;
        if (j > i + key.size() && j < vdf.size() && vdf[j] == '"') {
            const std::size_t end = vdf.find('"', j + 1);
            if (end == std::string_view::npos) break;  // no value can close any more
            if (end > j + 1) {
                out.push_back(singleBackslashes(vdf.substr(j + 1, end - j - 1)));
                i = vdf.find(key, end + 1);
                continue;
            }
        }
        i = vdf.find(key, i + 1);
    }
    return out;
}

std::optional<EpicItem> parseEpicItem(std::string_view text) {
    const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    EpicItem item;
    for (const auto& [key, value] : json.items()) {
        const std::string k = asciiLowered(key);
        std::string* field = k == "installlocation"    ? &item.InstallLocation
                             : k == "launchexecutable" ? &item.LaunchExecutable
                                                       : nullptr;
        if (!field || value.is_null()) continue;
        if (!value.is_string()) return std::nullopt;
        *field = value.get<std::string>();
    }
    return item;
}

std::optional<std::string> expandVars(std::string_view text,
                                      const std::function<std::string(const std::string&)>& env) {
    std::string s(text);
    constexpr std::string_view profileRef = "%USERPROFILE%";
    if (s.find(profileRef) != std::string::npos) {
        const std::string profile = env("USERPROFILE");
        if (profile.empty()) return std::nullopt;
        std::string replaced;
        for (std::size_t i = 0; i < s.size();) {
            if (s.compare(i, profileRef.size(), profileRef) == 0) {
                replaced += profile;
                i += profileRef.size();
            } else {
                replaced += s[i++];
            }
        }
        s = std::move(replaced);
    }
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        std::string name;
        std::size_t next = i;
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '{') {
            const std::size_t close = s.find('}', i + 2);
            if (close != std::string::npos && close > i + 2) {
                name = s.substr(i + 2, close - i - 2);
                next = close + 1;
            }
        } else if (s[i] == '$') {
            std::size_t j = i + 1;
            while (j < s.size() && nameChar(s[j])) ++j;
            if (j > i + 1) {
                name = s.substr(i + 1, j - i - 1);
                next = j;
            }
        }
        if (name.empty()) {
            out += s[i++];  // not a reference: the "$" stays
            continue;
        }
        const std::string value = env(name);
        if (value.empty()) return std::nullopt;
        out += value;
        i = next;
    }
    return out;
}

std::vector<std::string> Discovery::globExisting(const std::vector<std::string>& patterns) {
    return games::globExisting(sources_.fs, patterns);
}

std::vector<std::string> Discovery::docDirs() {
    std::vector<std::string> candidates;
    auto add = [&](std::string_view p) {
        if (std::string c = fullFolder(p); !c.empty()) candidates.push_back(std::move(c));
    };
    if (auto v =
            winapi::regString(sources_.reg, winapi::Root::CurrentUser, kShellFolders, "Personal");
        v && !v->empty()) {
        if (auto p = expandVars(*v, sources_.env)) add(*p);
    }
    if (const std::string profile = fullFolder(env("USERPROFILE")); !profile.empty()) {
        add(joinClean({profile, "Documents"}));
        add(joinClean({profile, "OneDrive", "Documents"}));
        add(joinClean({profile, "OneDrive", "Documentos"}));
    }
    return globExisting(candidates);
}

std::vector<std::string> Discovery::inDocs(std::string_view rel) {
    std::vector<std::string> patterns;
    for (const auto& d : docDirs()) patterns.push_back(joinClean({d, rel}));
    return globExisting(patterns);
}

std::vector<std::string> Discovery::savedGames() {
    const std::string profile = fullFolder(env("USERPROFILE"));
    if (profile.empty()) return {};
    return {joinClean({profile, "Saved Games"}), joinClean({profile, "Saved Games_"})};
}

std::vector<std::string> Discovery::steamRoots() {
    std::vector<std::string> out;
    if (auto v = winapi::regString(sources_.reg, winapi::Root::CurrentUser,
                                   R"(Software\Valve\Steam)", "SteamPath");
        v && !v->empty()) {
        if (std::string p = fullFolder(*v); !p.empty()) out.push_back(std::move(p));
    }
    if (auto v = winapi::regString(sources_.reg, winapi::Root::LocalMachine,
                                   R"(SOFTWARE\WOW6432Node\Valve\Steam)", "InstallPath");
        v && !v->empty()) {
        if (std::string p = fullFolder(*v); !p.empty()) out.push_back(std::move(p));
    }
    return out;
}

std::vector<std::string> Discovery::steamLibraries() {
    std::vector<std::string> out;
    std::set<std::string> seen;
    auto add = [&](std::string_view path) {
        std::string p = fullFolder(path);
        if (!p.empty() && seen.insert(asciiLowered(p)).second) out.push_back(std::move(p));
    };
    for (const auto& root : steamRoots()) {
        add(root);
        auto vdf = sources_.fs.readFile(joinClean({root, "steamapps", "libraryfolders.vdf"}),
                                        kMaxFileBytes);
        if (!vdf) continue;
        for (const auto& p : libraryPaths(*vdf, kMaxLibrariesPerFile)) add(p);
    }
    return out;
}

std::vector<std::string> Discovery::steamUserdata(std::string_view appId, std::string_view rel) {
    std::vector<std::string> patterns;
    for (const auto& lib : steamLibraries())
        patterns.push_back(joinClean({lib, "userdata", "*", appId, rel}));
    return globExisting(patterns);
}

std::vector<std::string> Discovery::drives() {
    return sources_.fs.fixedDrives();
}

std::vector<std::string> Discovery::searchRoots() {
    std::vector<std::string> candidates;
    for (const auto& lib : steamLibraries())
        candidates.push_back(joinClean({lib, "steamapps", "common"}));
    for (const auto& root : drives()) {
        candidates.push_back(root);
        for (auto rel :
             {"Program Files", "Program Files (x86)", "Games", "Jogos",
              R"(Program Files\Epic Games)", "Epic Games", R"(SteamLibrary\steamapps\common)"})
            candidates.push_back(joinClean({root, rel}));
    }
    return globExisting(candidates);
}

std::vector<std::string> Discovery::epicGames() {
    const std::string data = fullFolder(env("ProgramData"));
    if (data.empty()) return {};
    const auto manifests =
        expand(sources_.fs, joinClean({data, R"(Epic\EpicGamesLauncher\Data\Manifests\*.item)"}));
    std::vector<std::string> out;
    for (std::size_t i = 0; i < manifests.size() && i < kMaxManifests; ++i) {
        auto text = sources_.fs.readFile(manifests[i], kMaxFileBytes);
        if (!text) continue;
        auto item = parseEpicItem(*text);
        if (!item || item->InstallLocation.empty() || item->LaunchExecutable.empty()) continue;
        std::string exe = joinClean({item->InstallLocation, item->LaunchExecutable});
        if (plainFullPath(exe)) out.push_back(std::move(exe));
    }
    return out;
}

std::optional<std::string> Discovery::findGame(const Game& game,
                                               const std::vector<std::string>& roots,
                                               const std::vector<std::string>& epic) {
    if (game.find) return game.find(*this);
    for (const auto& path : epic) {
        const std::string name = asciiLowered(leafName(path));
        for (const auto& exe : game.exes)
            if (name == asciiLowered(exe) && exists(path)) return path;
    }
    for (const auto& root : roots) {
        for (const auto& rel : game.paths) {
            const std::string path = joinClean({root, rel});
            if (hasWildcard(path)) {
                if (auto matches = expand(sources_.fs, path); !matches.empty())
                    return matches.front();
            } else if (auto st = sources_.fs.status(path); st && !st->directory) {
                return path;
            }
        }
    }
    return std::nullopt;
}

std::shared_ptr<const FoundPaths> Discovery::gamePaths() {
    const std::lock_guard hold(lock_);
    refresh();
    return cache_;
}

std::shared_ptr<const std::vector<std::string>> Discovery::cachedRoots() {
    const std::lock_guard hold(lock_);
    refresh();
    return roots_;
}

void Discovery::refresh() {
    const std::int64_t now = sources_.clock.nowMs();
    if (cache_ && now - cachedAt_ < kDiscoveryCacheMs) return;
    auto roots = std::make_shared<const std::vector<std::string>>(searchRoots());
    const auto epic = epicGames();
    auto found = std::make_shared<FoundPaths>();
    for (const auto& game : gameTable())
        if (auto path = findGame(game, *roots, epic)) found->emplace(game.id, std::move(*path));
    cache_ = std::move(found);
    roots_ = std::move(roots);
    cachedAt_ = now;
}

std::optional<std::string> findRoblox(Discovery& d) {
    return folderIn(d, "LOCALAPPDATA", R"(Roblox\Versions)");
}

std::optional<std::string> findMinecraft(Discovery& d) {
    return folderIn(d, "APPDATA", ".minecraft");
}

}  // namespace raz::games
