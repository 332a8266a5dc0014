/*
 * Saves the registry values a tweak is about to change, so that they can be put back later.
 * beforeRun takes the copy ahead of an action, using the tweak's shipped registry file to know
 * what to save; restore loads that copy, checks it against the same file, writes the values back
 * and deletes it. When no copy was made, the reason is kept in memory for restore to show. join
 * creates the shared Snapshots object first, then hooks it into the actions and the web route.
 */
#include "restore/module.hpp"

#include "actions/catalogue.hpp"
#include "actions/steps.hpp"
#include "server/frame.hpp"
#include "server/json.hpp"

namespace raz::restore {

// Empty for a key that is not a reported tweak. The other methods use this as the test for whether
// a tweak can have a copy at all.
std::optional<std::string> Snapshots::applyFileOf(std::string_view key) const {
    const auto* tweak = actions::reportedTweak(key);
    if (!tweak) return std::nullopt;
    return actions_.regFileOf(tweak->apply);
}

std::string Snapshots::fileOf(std::string_view key) const {
    return "antes_" + std::string(key) + ".json";
}

Result<RegFile> Snapshots::shippedFile(std::string_view key) {
    const auto file = applyFileOf(key);
    if (!file) return fail("este ajuste não guarda valores anteriores");
    // Must come before the read, which takes the file from the scripts' folder.
    if (auto r = scripts_.ensure(); !r) return r.error();
    auto bytes = queries_.readFile(scripts_.file(*file), kMaxRegFileBytes);
    if (!bytes) return bytes.error();
    return readRegFile(*bytes);
}

Snapshots::Loaded Snapshots::load(std::string_view key) {
    auto text = folder_.read(fileOf(key), kMaxSnapshotBytes);
    if (!text || !*text) return {};
    auto snap = parseSnapshot(**text);
    if (!snap) return {};
    auto shipped = shippedFile(key);
    // Without the shipped file the copy cannot be checked, so it is treated as absent but left in
    // place for another try.
    if (!shipped) return {};
    if (!snapshotFits(*snap, *shipped)) {
        // Not what this program wrote for this tweak: never used, never lost.
        (void)folder_.moveAside(fileOf(key), "recusado");
        return {std::nullopt, true};
    }
    return {std::move(snap), false};
}

void Snapshots::beforeRun(const actions::RunSeen& run) {
    std::shared_ptr<const status::Dict> now;
    for (const auto* tweak : actions::tweaksAppliedBy(run.id)) {
        const std::string key(tweak->key);
        // An existing copy is never replaced. If a value was 1 and the tweak sets 0, the first run
        // saves 1; saving again on a second run would store 0 and lose the original.
        if (!applyFileOf(key) || folder_.has(fileOf(key))) continue;
        // Fetched only when a tweak needs it, then shared by the other tweaks of this run.
        if (!now) now = status_();
        const auto shown = now ? now->find(key) : status::Dict::const_iterator();
        // The tweak is already in force, so the current values are its own and not the earlier
        // ones. When the status is unknown, now is null and the copy is taken anyway.
        if (now && shown != now->end() && *shown == true) {
            remember(key, "o ajuste já estava aplicado quando foi aplicado aqui");
            continue;
        }
        auto keep = [&]() -> Status {
            auto parsed = shippedFile(key);
            if (!parsed) return parsed.error();
            auto snap = takeSnapshot(reg_, *parsed);
            if (!snap) return snap.error();
            return folder_.write(fileOf(key), snapshotJson(*snap));
        };
        const Status kept = keep();
        // Success passes an empty reason, which clears one left by an earlier failure. A failure
        // only warns: the action still goes ahead.
        remember(key, kept ? std::string() : kept.error().message);
        if (!kept)
            run.emit("out", "Aviso: os valores anteriores não puderam ser guardados (" +
                                kept.error().message +
                                "); \"Restaurar como estava\" não vai estar disponível para este "
                                "ajuste.");
    }
}

void Snapshots::remember(const std::string& key, std::string why) {
    const std::lock_guard<std::mutex> held(lock_);
    if (why.empty())
        notKept_.erase(key);
    else
        notKept_[key] = std::move(why);
}

// Gives the reason noted by remember, or a general text when there is none, as after a restart.
std::string Snapshots::whyNone(std::string_view key) {
    const std::lock_guard<std::mutex> held(lock_);
    const auto it = notKept_.find(key);
    if (it == notKept_.end()) return "este ajuste foi aplicado antes desta versão.";
    return "os valores anteriores não foram guardados (" + it->second + ").";
}

Status Snapshots::restore(std::string_view key, const actions::Emitter& emit) {
    if (!applyFileOf(key)) return fail("este ajuste não guarda valores anteriores");
    const auto loaded = load(key);
    if (loaded.foreign)
        return fail("A cópia guardada não confere com este ajuste; nada foi mudado.");
    // Having no copy is reported as a message and counts as success, unlike a copy that does not
    // match the tweak.
    if (!loaded.snap) {
        emit("out", "Nada para restaurar: " + whyNone(key));
        return {};
    }
    // On a failure the copy stays, so that restoring can be tried again.
    auto done = restoreSnapshot(reg_, *loaded.snap);
    if (!done) return done.error();
    // Built by appending: GCC 12 warns wrongly (-Wrestrict) about a literal + a temporary.
    const std::string count = std::string("(").append(std::to_string(done->values)).append(")");
    // The copy must go once it is used, because beforeRun skips a tweak that still has one and
    // would not save the values of the next application. If deleting fails, the error still says
    // how many values were restored.
    if (auto r = folder_.remove(fileOf(key)); !r)
        return fail("valores anteriores restaurados " + count +
                    ", mas a cópia guardada não pôde ser apagada: " + r.error().message);
    emit("ok", "[OK] Valores anteriores restaurados " + count);
    return {};
}

std::vector<std::string> Snapshots::keys() {
    std::vector<std::string> out;
    // Loading each copy lists only those restore could use; as a side effect, one that does not
    // match its tweak is moved aside here.
    for (const auto& t : actions::kReportedTweaks)
        if (applyFileOf(t.key) && folder_.has(fileOf(t.key)) && load(t.key).snap)
            out.emplace_back(t.key);
    return out;
}

RestoreModule::RestoreModule(const Services& s) : services_(s) {}

void RestoreModule::join(Wiring& w) {
    const Services& s = services_;
    status::TweakStatus& status = w.status;
    snapshots_.emplace(s.reg, appdata::AppData(s.files, s.state.appDir), s.fileQueries, s.scripts,
                       w.actions, [&status] { return status.status(); });
    // The callbacks below hold a reference to this object, so the module must stay alive as long
    // as they can be called.
    Snapshots& snaps = *snapshots_;
    w.actions.beforeEveryAction([&snaps](const actions::RunSeen& run) { snaps.beforeRun(run); });
    w.actions.addPattern(std::string("^").append(actions::kRestaurarPrefix).append("([a-z0-9]+)$"),
                         [&snaps](const std::smatch& m) {
                             return actions::Steps{actions::call(
                                 [&snaps, key = m.str(1)](const actions::Emitter& emit) {
                                     return snaps.restore(key, emit);
                                 })};
                         });
    w.routes.add("/api/antes", [&snaps](const server::Request&, server::Response& res) {
        server::ordered_json items = server::ordered_json::array();
        for (const auto& k : snaps.keys()) items.push_back(k);
        server::writeJSON(res, server::ordered_json{{"items", std::move(items)}});
    });
}

}  // namespace raz::restore
