// "O Windows desfez": the tweaks the player applied through the program, with the time, so that
// the program can tell when one of them is no longer applied although nobody undid it here
// (usually a Windows update putting its defaults back). Only keys that the fresh status shows
// applied right after their apply action are recorded (a tweak without a status once its steps
// all ran); their undo forgets them. The record is also what "Desfazer tudo" undoes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "appdata/appdata.hpp"
#include "core/clock.hpp"
#include "status/status.hpp"

namespace raz::drift {

inline constexpr std::size_t kMaxRecordBytes = 64u << 10;
inline constexpr std::string_view kRecordFile = "aplicados.json";

// A recorded tweak that the status no longer shows applied.
struct Undone {
    std::string chave;       // the status key
    std::string acao;        // the action that applies it again
    std::int64_t desde = 0;  // Unix time of the application
    bool operator==(const Undone&) const = default;
};

// The record, a small JSON file ({"jogos": 1700000000, ...}); missing or corrupt reads as empty.
class AppliedRecord {
  public:
    AppliedRecord(appdata::AppData folder, Clock& clock)
        : folder_(std::move(folder)), clock_(clock) {}

    // After an action ended: its applied tweaks that freshStatus() shows true are recorded
    // now; the tweak it undoes is forgotten once the undo succeeded (a failed one may have
    // changed nothing, and the tweak is still watched). The status is read only for an action
    // that applies something.
    void afterRun(std::string_view id, bool failed,
                  const std::function<std::shared_ptr<const status::Dict>()>& freshStatus);
    // Recorded tweaks that the status shows as not applied, in the catalogue's order.
    std::vector<Undone> undone(const status::Dict& now);
    // Forgets one key, or (key empty) every tweak that undone() reports.
    void ignore(std::string_view key, const status::Dict& now);

    std::map<std::string, std::int64_t> load();

  private:
    std::map<std::string, std::int64_t> loadLocked();
    void save(const std::map<std::string, std::int64_t>& record);

    appdata::AppData folder_;
    Clock& clock_;
    std::mutex lock_;  // the record lock: one read-change-write at a time
};

}  // namespace raz::drift
