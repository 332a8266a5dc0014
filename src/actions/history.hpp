// The last runs of actions, kept by the program so that the page's history survives closing
// the window: each run's id, when it ended, whether a step failed and its lines, bounded (the
// newest kRuns runs, kLines lines of each, kLineBytes bytes of a line). Kept in
// "historico.json" in the app data folder; what is read back is only shown, never acted on.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "appdata/appdata.hpp"
#include "server/json.hpp"

namespace raz::actions {

struct RunLine {
    std::string k;
    std::string t;
};

struct RunRecord {
    std::string id;
    std::int64_t at = 0;  // Unix seconds when it ended
    bool failed = false;
    std::vector<RunLine> lines;
};

class RunHistory {
  public:
    static constexpr std::size_t kRuns = 20;
    static constexpr std::size_t kLines = 300;
    static constexpr std::size_t kLineBytes = 500;
    static constexpr std::size_t kFileBytes = kRuns * kLines * (kLineBytes + 32);
    static constexpr std::string_view kFile = "historico.json";

    explicit RunHistory(appdata::AppData folder) : folder_(std::move(folder)) {}

    // A line of the run being recorded, cut to the bounds.
    static void note(RunRecord& run, std::string_view kind, std::string_view text);
    // Adds an ended run (dropping the oldest beyond kRuns) and writes the file whole.
    void add(RunRecord run);
    // Forgets every run ("Apagar histórico").
    void clear();
    // The runs, oldest first, as "/api/historico" answers them: {"runs": [...]}.
    server::ordered_json json() const;

  private:
    std::vector<RunRecord> load() const;

    appdata::AppData folder_;
    mutable std::mutex lock_;
};

}  // namespace raz::actions
