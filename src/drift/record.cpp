#include "drift/record.hpp"

#include "actions/tweak_table.hpp"

namespace raz::drift {
namespace {

// Only a key the status reports as false counts: a key it lacks or cannot read is not undone.
bool shownUndone(const status::Dict& now, std::string_view key) {
    const auto it = now.find(key);
    return it != now.end() && it->is_boolean() && !it->get<bool>();
}

}  // namespace

std::map<std::string, std::int64_t> AppliedRecord::loadLocked() {
    std::map<std::string, std::int64_t> out;
    auto text = folder_.read(kRecordFile, kMaxRecordBytes);
    if (!text || !*text) return out;
    const auto doc = status::Dict::parse(**text, nullptr, false);
    if (!doc.is_object()) return out;
    for (const auto& t : actions::kTweaks) {
        const auto it = doc.find(t.key);
        if (it != doc.end() && it->is_number_integer())
            out[std::string(t.key)] = it->get<std::int64_t>();
    }
    return out;
}

std::map<std::string, std::int64_t> AppliedRecord::load() {
    std::lock_guard<std::mutex> hold(lock_);
    return loadLocked();
}

void AppliedRecord::save(const std::map<std::string, std::int64_t>& record) {
    status::Dict doc = status::Dict::object();
    for (const auto& [k, at] : record) doc[k] = at;
    // A failed write leaves the old record; the next action tries again.
    (void)folder_.write(kRecordFile, doc.dump());
}

void AppliedRecord::afterRun(
    std::string_view id, bool failed,
    const std::function<std::shared_ptr<const status::Dict>()>& freshStatus) {
    // "desfazer" forgets, one by one, what it undid (restore/).
    const auto applied = actions::tweaksAppliedBy(id);
    const auto* undone = actions::undoneBy(id);
    if (applied.empty() && !undone) return;
    std::shared_ptr<const status::Dict> now;
    if (!applied.empty()) now = freshStatus();

    std::lock_guard<std::mutex> hold(lock_);
    auto record = loadLocked();
    if (undone && !failed) record.erase(std::string(undone->key));
    for (const auto* t : applied) {
        if (!t->lasting) continue;
        // A tweak that Windows does not show is recorded once its steps all ran.
        bool shown = t->status.empty() && !failed;
        if (now && !t->status.empty()) {
            const auto it = now->find(t->status);
            shown = it != now->end() && it->is_boolean() && it->get<bool>();
        }
        if (shown) record[std::string(t->key)] = clock_.nowUnix();
    }
    save(record);
}

std::vector<Undone> AppliedRecord::undone(const status::Dict& now) {
    const auto record = load();
    std::vector<Undone> out;
    for (const auto& t : actions::kTweaks) {
        const auto it = record.find(std::string(t.key));
        if (it != record.end() && t.lasting && !t.status.empty() && shownUndone(now, t.status))
            out.push_back({std::string(t.key), std::string(t.apply), it->second});
    }
    return out;
}

void AppliedRecord::ignore(std::string_view key, const status::Dict& now) {
    std::lock_guard<std::mutex> hold(lock_);
    auto record = loadLocked();
    const auto before = record.size();
    if (!key.empty())
        record.erase(std::string(key));
    else
        std::erase_if(record, [&now](const auto& kv) { return shownUndone(now, kv.first); });
    if (record.size() != before) save(record);
}

}  // namespace raz::drift
