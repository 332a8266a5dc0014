// The kept captures of a game, "fps_<jogo>.json" in the app data folder: {"capturas":[...]},
// oldest first, at most kMaxKept, the first one always kept (the "antes" of the comparison).
// What is read back is checked as outside input: a damaged file reads as empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appdata/appdata.hpp"
#include "core/result.hpp"
#include "fps/capture.hpp"
#include "server/json.hpp"

namespace raz::fps {

inline constexpr std::size_t kMaxKept = 10;
// Ten captures with their charts take about 30 KiB; anything much larger was not written here.
inline constexpr std::size_t kMaxFileBytes = 256u << 10;

// One capture as kept, with what else ran at that moment.
struct Kept {
    std::int64_t quando = 0;  // Unix seconds
    Captured c;
    std::string processo;              // the presenting executable's name
    std::vector<std::string> ajustes;  // the status keys applied then
    std::optional<bool> modoJogo;      // Windows' Game Mode; nullopt: Windows' default
    int hz = 0;                        // the main screen's rate; 0 unknown
    std::optional<bool> bateria;       // nullopt: Windows did not say
    bool operator==(const Kept&) const = default;
};

server::ordered_json toJson(const Kept& k);
std::string capturasText(const std::vector<Kept>& kept);
// Every item valid or nothing.
std::vector<Kept> parseCapturas(std::string_view text);
std::vector<Kept> withNew(std::vector<Kept> kept, Kept k);

// The file of a game id (lower-case letters and digits, as the catalogue's).
std::string fileOf(std::string_view jogo);
std::vector<Kept> readCapturas(const appdata::AppData& folder, std::string_view jogo);
Status writeCapturas(const appdata::AppData& folder, std::string_view jogo,
                     const std::vector<Kept>& kept);

// Capture `antes` beside capture `depois` (indexes into kept), figure by figure; null with fewer
// than two captures or an index out of range.
server::ordered_json comparison(const std::vector<Kept>& kept, std::size_t antes,
                                std::size_t depois);

}  // namespace raz::fps
