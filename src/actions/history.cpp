#include "actions/history.hpp"

#include <nlohmann/json.hpp>

namespace raz::actions {
namespace {

// A UTF-8 text cut at a character boundary within max bytes.
std::string historyCut(std::string_view text, std::size_t max) {
    if (text.size() <= max) return std::string(text);
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "…";
}

bool historyKind(std::string_view k) {
    return k == "ok" || k == "err" || k == "info" || k == "out";
}

server::ordered_json historyJson(const RunRecord& r) {
    server::ordered_json lines = server::ordered_json::array();
    for (const RunLine& l : r.lines) lines.push_back({{"k", l.k}, {"t", l.t}});
    return {{"id", r.id}, {"at", r.at}, {"failed", r.failed}, {"lines", std::move(lines)}};
}

}  // namespace

void RunHistory::note(RunRecord& run, std::string_view kind, std::string_view text) {
    if (run.lines.size() >= kLines) run.lines.erase(run.lines.begin());
    run.lines.push_back({std::string(kind), historyCut(text, kLineBytes)});
}

// Only what this program could have written is taken back: known kinds, texts, bounded.
std::vector<RunRecord> RunHistory::load() const {
    std::vector<RunRecord> out;
    const auto text = folder_.read(kFile, kFileBytes);
    if (!text || !*text) return out;
    const auto j = nlohmann::json::parse(**text, nullptr, false);
    if (!j.is_object() || !j.contains("runs") || !j["runs"].is_array()) return out;
    for (const auto& r : j["runs"]) {
        if (!r.is_object() || !r.contains("id") || !r["id"].is_string() || !r.contains("lines") ||
            !r["lines"].is_array())
            continue;
        RunRecord run;
        run.id = historyCut(r["id"].get<std::string>(), 64);
        if (r.contains("at") && r["at"].is_number_integer()) run.at = r["at"].get<std::int64_t>();
        if (r.contains("failed") && r["failed"].is_boolean()) run.failed = r["failed"].get<bool>();
        for (const auto& l : r["lines"]) {
            if (!l.is_object() || !l.contains("k") || !l.contains("t") || !l["k"].is_string() ||
                !l["t"].is_string() || !historyKind(l["k"].get<std::string>()))
                continue;
            note(run, l["k"].get<std::string>(), l["t"].get<std::string>());
        }
        out.push_back(std::move(run));
    }
    if (out.size() > kRuns) out.erase(out.begin(), out.end() - kRuns);
    return out;
}

void RunHistory::add(RunRecord run) {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<RunRecord> runs = load();
    runs.push_back(std::move(run));
    if (runs.size() > kRuns) runs.erase(runs.begin(), runs.end() - kRuns);
    server::ordered_json all = server::ordered_json::array();
    for (const RunRecord& r : runs) all.push_back(historyJson(r));
    // A history that cannot be written is lost; the action itself is not affected.
    (void)folder_.write(kFile, server::ordered_json{{"runs", std::move(all)}}.dump());
}

void RunHistory::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    (void)folder_.remove(kFile);
}

server::ordered_json RunHistory::json() const {
    std::lock_guard<std::mutex> hold(lock_);
    server::ordered_json all = server::ordered_json::array();
    for (const RunRecord& r : load()) all.push_back(historyJson(r));
    return {{"runs", std::move(all)}};
}

}  // namespace raz::actions
