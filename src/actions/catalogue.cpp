#include "actions/catalogue.hpp"

#include "actions/memory_integrity.hpp"
#include "actions/mitigations.hpp"
#include "actions/restore_point.hpp"
#include "actions/steps.hpp"
#include "actions/tweaks.hpp"
#include "actions/widgets.hpp"

namespace raz::actions {
namespace {

// A shipped script, run by the kind its name ends with. A tweak's script says nothing of its
// own success: the runner reads the status afterwards and says what the PC shows.
Step script(const StepDeps& e, std::string_view path) {
    std::string p(path);
    if (path.ends_with(".reg")) return regFile(e, std::move(p), {});
    if (path.ends_with(".ps1")) return ps1File(e, std::move(p), {});
    return batFile(e, std::move(p), {});
}

Steps scripted(const StepDeps& e, std::string_view path) {
    if (path.empty()) return {};
    return {script(e, path)};
}

// The tweaks whose apply leaves no trace that the status reads (or an old version's record of
// them): a marker of ours follows the script.
bool marked(std::string_view key) {
    return key == "nic" || key == "dns" || key == "wu" || key == "hiber";
}

// What the program does itself around (or instead of) a tweak's scripts.
void addOwnSteps(const StepDeps& e, const Tweak& t, Steps& on, Steps& off) {
    const std::string_view k = t.key;
    if (k == "visual") {
        const Step refresh =
            call([e](const Emitter& emit) { return refreshDesktop(e.params, emit); });
        on.push_back(refresh);
        off.push_back(refresh);
    } else if (k == "mouse") {
        on.push_back(call([e](const Emitter& emit) { return applyMouse(e.params, false, emit); }));
        off.push_back(call([e](const Emitter& emit) { return applyMouse(e.params, true, emit); }));
    } else if (k == "vbs") {
        // What Memory Integrity was is recorded before the import, and the undo puts back
        // exactly that; without a record the undo file only removes what the import wrote.
        const Step applyFile = on.front(), undoFile = off.front();
        on = {call([e, applyFile](const Emitter& emit) -> Status {
                  if (auto r = saveMemoryIntegrity(e); !r) return r;
                  return applyFile.fn(emit);
              }),
              marker(e, "vbs", true)};
        off = {call([e, undoFile](const Emitter& emit) -> Status {
                   auto restored = restoreMemoryIntegrity(e, emit);
                   if (!restored) return restored.error();
                   return *restored ? Status{} : undoFile.fn(emit);
               }),
               marker(e, "vbs", false)};
    } else if (k == "widgets") {
        on = {marker(e, "widgets", true),
              call([e](const Emitter& emit) { return widgets(e.reg, true, emit); })};
        off = {marker(e, "widgets", false),
               call([e](const Emitter& emit) { return widgets(e.reg, false, emit); })};
    } else if (k == "ram") {
        // The batch is told the installed memory: it computes nothing in a shell of its own.
        on = {batFileWithMemory(e, std::string(t.applyScript), {})};
    } else if (k == "mitig") {
        on = {call([e](const Emitter& emit) { return mitigOff(e.reg, emit); })};
        off = {call([e](const Emitter& emit) { return mitigOn(e.reg, emit); })};
    } else if (k == "compress") {
        on = {psStep(e, std::string(kCompressOff), {})};
        off = {psStep(e, std::string(kCompressOn), {})};
    } else if (k == "vmem") {
        on = {call([e](const Emitter& emit) { return vmemFix(e, emit); })};
        off = {psStep(e, std::string(kVmemAuto), {})};
    } else if (marked(k)) {
        // The marker follows the script: the runner goes on after a failed step, so the marker
        // is set (or cleared) even when the script failed.
        on.push_back(marker(e, std::string(k), true));
        off.push_back(marker(e, std::string(k), false));
    }
}

}  // namespace

void addCatalogue(ActionTable& r, const StepDeps& e, const CatalogueDeps& parts) {
    for (const auto& t : kTweaks) {
        Steps on = scripted(e, t.applyScript), off = scripted(e, t.undoScript);
        addOwnSteps(e, t, on, off);
        r.add(std::string(t.apply), std::move(on));
        r.add(std::string(t.undo), std::move(off));
        // A bundle's log opens each tweak's steps with its card's title.
        r.name(std::string(t.apply), std::string(t.title));
        r.name(std::string(t.undo), std::string(t.title));
    }

    GameModeSteps& gm = parts.gameMode;
    // Emptied by our own walk: a batch file's del and rd follow a junction planted there.
    r.add("limpar_temp", {call([&gm](const Emitter& emit) { return gm.limparTemp(emit); })});
    r.add("limpar_fivem", {call([&gm](const Emitter& emit) { return gm.limparFiveM(emit); })});
    r.add("shader_cache", {call([&gm](const Emitter& emit) { return gm.limparShaders(emit); })});
    r.add("cs2_shader", {call([&gm](const Emitter& emit) { return gm.limparShaderCS2(emit); })});
    r.add("graficos_leves", {call([&games = parts.games](const Emitter& emit) {
              return games.gfxApply("gtav", emit);
          })});
    r.add("fechar_bg", {call([&gm](const Emitter& emit) { return gm.fecharProgramas(emit); })});
    r.add("liberar_ram", {call([&gm](const Emitter& emit) { return gm.liberarRAM(emit); })});
    r.add("modo_jogo", {call([&gm](const Emitter& emit) { return gm.modoJogoOn(emit); })});
    r.add("modo_jogo_off", {call([&gm](const Emitter& emit) { return gm.modoJogoOff(emit); })});
    r.add("startup_off", {call([&startup = parts.startup](const Emitter& emit) {
              return startup.desligarStartupSeguros(emit);
          })});
    r.add("ponto", {call([e](const Emitter& emit) { return pontoRestauracao(e.runner, emit); })});
    r.add("reiniciar", {call([e](const Emitter& emit) { return reiniciar(e.runner, emit); })});

    // The tasks by their cards' titles, for the bundles' logs.
    for (auto [id, title] : std::initializer_list<std::pair<const char*, const char*>>{
             {"limpar_temp", "Limpar arquivos temporários"},
             {"limpar_fivem", "Limpar cache do FiveM"},
             {"shader_cache", "Limpar cache de shaders"},
             {"ponto", "Criar ponto de restauração"}})
        r.name(id, title);

    // Bundles copy the steps of the ids above; nothing changes them after start.
    r.add("limpeza", r.join({"limpar_temp", "limpar_fivem", "shader_cache"}));

    Steps recomendado = r.join({"ponto"});
    const Steps ten = r.join(kRecomendado);
    recomendado.insert(recomendado.end(), ten.begin(), ten.end());
    r.add("recomendado", std::move(recomendado));

    auto titled = [](std::string title, Step s) {
        s.title = std::move(title);
        return s;
    };
    r.add(std::string(kDesfazerTudo),
          {call([&applied = parts.applied](const Emitter& emit) {
               return applied.desfazerAplicados(emit);
           }),
           titled("Ajustes de cada jogo", call([&games = parts.games](const Emitter& emit) {
                      return games.desfazerJogos(emit);
                  })),
           // The Game Mode state goes; the power plan is left as it is.
           titled("Modo Jogo", call([&gm](const Emitter&) -> Status {
                      gm.apagarModoJogo();
                      return {};
                  }))});
}

}  // namespace raz::actions
