// The kept measurements, "medicoes.json" in the app data folder: {"items":[...]}, oldest first,
// at most kMaxKept, the first one ever always kept (it is the "antes" every later one is
// compared with). What is read back is checked as outside input: a damaged file reads as empty.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "appdata/appdata.hpp"
#include "core/result.hpp"
#include "measure/measure.hpp"
#include "server/json.hpp"

namespace raz::winapi {
class FileOps;
class FileQueries;
}  // namespace raz::winapi

namespace raz::measure {

inline constexpr std::size_t kMaxKept = 20;
// Twenty measurements take about 20 KiB; anything much larger was not written here.
inline constexpr std::size_t kMaxFileBytes = 256u << 10;
inline constexpr std::size_t kMaxAjustes = 64;
inline constexpr std::size_t kMaxKeyBytes = 32;

// One measurement as "/api/medicoes" answers it, with the noise of each figure in "ruido".
server::ordered_json toJson(const Measurement& m);
std::string medicoesText(const std::vector<Measurement>& kept);
// Every item valid or nothing: an unreadable, oversized or inconsistent text gives none.
std::vector<Measurement> parseMedicoes(std::string_view text);

// The kept measurements with m added: the first stays, the oldest after it goes.
std::vector<Measurement> withNew(std::vector<Measurement> kept, Measurement m);

// The one place the file is read, and the one place it is written.
inline constexpr std::string_view kMedicoesFile = "medicoes.json";
std::vector<Measurement> readMedicoes(const appdata::AppData& folder);
Status writeMedicoes(const appdata::AppData& folder, const std::vector<Measurement>& kept);

// The first measurement beside the latest, figure by figure (null with fewer than two).
server::ordered_json comparison(const std::vector<Measurement>& kept);

}  // namespace raz::measure
