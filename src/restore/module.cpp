#include "restore/module.hpp"

#include "actions/catalogue.hpp"
#include "actions/steps.hpp"
#include "core/paths.hpp"
#include "server/frame.hpp"
#include "server/json.hpp"

namespace raz::restore {

std::optional<std::string> Snapshots::applyFileOf(std::string_view key) const {
    const auto* tweak = actions::reportedTweak(key);
    if (!tweak) return std::nullopt;
    return actions_.regFileOf(tweak->apply);
}

std::string Snapshots::pathOf(std::string_view key) const {
    return joinPath(appDir_, "antes_" + std::string(key) + ".json");
}

std::optional<Snapshot> Snapshots::load(std::string_view key) {
    auto text = queries_.readFile(pathOf(key), kMaxSnapshotBytes);
    if (!text) return std::nullopt;
    return parseSnapshot(*text);
}

void Snapshots::beforeRun(std::string_view id) {
    for (const auto* tweak : actions::tweaksAppliedBy(id)) {
        const auto file = actions_.regFileOf(tweak->apply);
        if (!file || load(tweak->key)) continue;
        if (!scripts_.ensure()) return;
        auto bytes = queries_.readFile(scripts_.file(*file), kMaxRegFileBytes);
        if (!bytes) continue;
        auto parsed = readRegFile(*bytes);
        if (!parsed) continue;
        auto snap = takeSnapshot(reg_, *parsed);
        if (!snap) continue;
        (void)files_.writeFile(pathOf(tweak->key), snapshotJson(*snap));
    }
}

Status Snapshots::restore(std::string_view key, const actions::Emitter& emit) {
    if (!applyFileOf(key)) return fail("este ajuste não guarda valores anteriores");
    const auto snap = load(key);
    if (!snap) {
        emit("out", "Nada para restaurar: este ajuste foi aplicado antes desta versão.");
        return {};
    }
    // On a failure the copy stays, so that restoring can be tried again.
    auto done = restoreSnapshot(reg_, *snap);
    if (!done) return done.error();
    // Built by appending: GCC 12 warns wrongly (-Wrestrict) about a literal + a temporary.
    const std::string count = std::string("(").append(std::to_string(done->values)).append(")");
    if (auto r = files_.removeFile(pathOf(key)); !r)
        return fail("valores anteriores restaurados " + count +
                    ", mas a cópia guardada não pôde ser apagada: " + r.error().message);
    emit("ok", "[OK] Valores anteriores restaurados " + count);
    return {};
}

std::vector<std::string> Snapshots::keys() {
    std::vector<std::string> out;
    for (const auto& t : actions::kReportedTweaks)
        if (applyFileOf(t.key) && load(t.key)) out.emplace_back(t.key);
    return out;
}

RestoreModule::RestoreModule(const Services& s) : services_(s) {}

void RestoreModule::join(Wiring& w) {
    const Services& s = services_;
    snapshots_.emplace(s.reg, s.files, s.fileQueries, s.scripts, s.state.appDir, w.actions);
    Snapshots& snaps = *snapshots_;
    w.actions.watch([&snaps](std::string_view id) { snaps.beforeRun(id); }, {});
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
