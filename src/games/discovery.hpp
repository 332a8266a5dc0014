// Finding which of the known games are installed and where, without asking the user: the Steam
// libraries, a fixed set of folders on every fixed drive, the Epic launcher's manifests, and
// finders of their own for two games. The path functions also serve the games' configuration
// files. Nothing here fails: what cannot be read counts as absent.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "games/catalogue.hpp"
#include "winapi/files.hpp"
#include "winapi/registry.hpp"

namespace raz::games {

// What discovery reads: the disk, the registry, the environment and the time.
struct DiscoveryDeps {
    winapi::FileQueries& fs;
    winapi::Registry& reg;
    std::function<std::string(const std::string&)> env;  // "" when unset
    Clock& clock;
};

// Game id -> the executable found (or the folder, for a game with noExePath). A game not found
// has no key.
using FoundPaths = std::map<std::string, std::string>;

// Outside files (Steam's library list, Epic's manifests) are read only up to this size; a
// larger one counts as unreadable.
inline constexpr std::size_t kMaxFileBytes = 4u << 20;
// At most this many libraries are taken from one library list, and this many manifests read.
inline constexpr std::size_t kMaxLibrariesPerFile = 64;
inline constexpr std::size_t kMaxManifests = 1000;
// How long one discovery's answer is handed out again.
inline constexpr std::int64_t kDiscoveryCacheMs = 60'000;

// The "path" values of Steam's libraryfolders.vdf (the key "path" in double quotes, white
// space, the value in double quotes), in order, each with its doubled backslashes made single;
// at most `limit`. One pass over the text, without a regular expression.
std::vector<std::string> libraryPaths(std::string_view vdf, std::size_t limit);

// The two fields discovery reads from one Epic manifest (keys matched without regard to case).
struct EpicItem {
    std::string InstallLocation;
    std::string LaunchExecutable;
};
// nullopt when the text is not a JSON object or one of the two is neither text nor null.
std::optional<EpicItem> parseEpicItem(std::string_view json);

// "%USERPROFILE%", then $NAME and ${NAME}, replaced by the variables' values; nullopt when one
// of them is empty, so that no path is ever built on a missing variable.
std::optional<std::string> expandVars(std::string_view text,
                                      const std::function<std::string(const std::string&)>& env);

class Discovery {
  public:
    explicit Discovery(DiscoveryDeps sources) : sources_(std::move(sources)) {}

    std::string env(const std::string& name) const { return sources_.env(name); }
    // A file or folder is there.
    bool exists(const std::string& path) { return sources_.fs.status(path).has_value(); }

    std::vector<std::string> globExisting(const std::vector<std::string>& patterns);
    // The user's existing Documents folders.
    std::vector<std::string> docDirs();
    // globExisting of each Documents folder joined with rel, in docDirs order.
    std::vector<std::string> inDocs(std::string_view rel);
    // "Saved Games" and "Saved Games_" in the user's profile, existing or not; none without a
    // profile folder.
    std::vector<std::string> savedGames();
    // The Steam install folders the registry names (0, 1 or 2).
    std::vector<std::string> steamRoots();
    // The roots and the libraries each root's libraryfolders.vdf names, once each ignoring case.
    std::vector<std::string> steamLibraries();
    // Every Steam account's copy of rel for the app id, in library order.
    std::vector<std::string> steamUserdata(std::string_view appId, std::string_view rel);
    // The roots of the fixed drives C:\ to Z:\, in letter order.
    std::vector<std::string> drives();
    // The existing folders searched for games, in search order.
    std::vector<std::string> searchRoots();
    // The executables the Epic launcher's manifests name (not tested for existence).
    std::vector<std::string> epicGames();

    // The first hit: the game's own finder; else an Epic executable; else, root by root, the
    // game's paths in table order.
    std::optional<std::string> findGame(const Game& game, const std::vector<std::string>& roots,
                                        const std::vector<std::string>& epic);
    // Every game found, computed at most once a minute under the discovery lock; the same
    // dictionary, never changed, goes to every caller while it is fresh.
    std::shared_ptr<const FoundPaths> gamePaths();
    // The search roots that discovery used, from the same cache: finding a game's own files
    // under every root must not ask Windows for every drive letter at each page load.
    std::shared_ptr<const std::vector<std::string>> cachedRoots();

  private:
    // The cache, refreshed when it is older than a minute; with the discovery lock held.
    void refresh();

    DiscoveryDeps sources_;
    std::mutex lock_;  // the discovery lock: only gamePaths and cachedRoots take it
    std::shared_ptr<const FoundPaths> cache_;
    std::shared_ptr<const std::vector<std::string>> roots_;
    std::int64_t cachedAt_ = 0;
};

// Roblox: "LOCALAPPDATA"\Roblox\Versions; Minecraft: "APPDATA"\.minecraft (folders).
std::optional<std::string> findRoblox(Discovery& d);
std::optional<std::string> findMinecraft(Discovery& d);

}  // namespace raz::games
