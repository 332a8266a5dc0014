// The 17 games the program knows, in the order of every loop over them and of the games list.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace raz::games {

class Discovery;

// A finder of a game's own: the path found, or nullopt.
using Finder = std::optional<std::string> (*)(Discovery&);

struct Game {
    std::string id;                  // lower-case letters and digits
    std::string name;                // shown to the user
    std::vector<std::string> exes;   // executable names, compared without regard to case
    std::vector<std::string> paths;  // relative to a search root, in order; may hold wildcards
    Finder find = nullptr;           // when set, replaces the whole search
    std::string gfx;                 // the format kind of its graphics preset; "" for none
    bool noExePath = false;          // the finder yields a folder, not the executable
};

const std::vector<Game>& gameTable();

// id -> display name.
const std::map<std::string, std::string>& gameNames();

// The game whose id is exactly id.
const Game* gameByID(std::string_view id);

// True when one of the game's executables is among the running process names (lower-case).
// "javaw.exe" never counts (it is any Java program), and GTA V also runs as FiveM.
template <class Names>
bool gameRunning(const Game& game, const Names& open) {
    auto lower = [](std::string s) {
        for (auto& c : s)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return s;
    };
    for (const auto& exe : game.exes) {
        const std::string name = lower(exe);
        if (name != "javaw.exe" && open.contains(name)) return true;
    }
    if (game.id == "gtav")
        for (const auto& name : open)
            if (std::string_view(name).starts_with("fivem")) return true;
    return false;
}

}  // namespace raz::games
