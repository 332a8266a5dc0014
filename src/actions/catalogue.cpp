#include "actions/catalogue.hpp"

#include <algorithm>

#include "actions/memory_integrity.hpp"
#include "actions/mitigations.hpp"
#include "actions/restore_point.hpp"
#include "actions/steps.hpp"
#include "actions/tweaks.hpp"
#include "actions/widgets.hpp"

namespace raz::actions {
namespace {

// What the log says of a tweak, by its card's title.
std::string applied(std::string_view title) {
    return "Aplicado: " + std::string(title);
}
std::string undone(std::string_view title) {
    return "Desfeito: " + std::string(title);
}

struct Builder {
    const StepDeps& env;
    ActionTable& r;

    void pair(const char* on, Steps applySteps, const char* off, Steps undoSteps) {
        r.add(on, std::move(applySteps));
        r.add(off, std::move(undoSteps));
    }
    // A pair with its card's title, which names its steps inside a bundle.
    void pair(std::string_view title, const char* on, Steps applySteps, const char* off,
              Steps undoSteps) {
        r.name(on, std::string(title));
        r.name(off, std::string(title));
        pair(on, std::move(applySteps), off, std::move(undoSteps));
    }
    // The common shape: one script applies, its twin undoes.
    void regPair(const char* on, const char* off, std::string_view title, const std::string& folder,
                 const std::string& name, const char* applyWord = "APLICAR",
                 const char* undoWord = "DESFAZER") {
        const std::string applyFile = folder + "\\" + name + " - " + applyWord + ".reg";
        const std::string undoFile = folder + "\\" + name + " - " + undoWord + ".reg";
        pair(title, on, {regFile(env, applyFile, applied(title))}, off,
             {regFile(env, undoFile, undone(title))});
        r.noteRegFile(on, applyFile);
        r.noteRegFile(off, undoFile);
    }
    // Two batch files, one each way.
    void batPair(const char* on, const char* off, std::string_view title,
                 const std::string& applyFile, const std::string& undoFile) {
        pair(title, on, {batFile(env, applyFile, applied(title))}, off,
             {batFile(env, undoFile, undone(title))});
    }
};

}  // namespace

const ReportedTweak* reportedTweak(std::string_view key) {
    for (const auto& t : kReportedTweaks)
        if (t.key == key) return &t;
    return nullptr;
}

std::vector<const ReportedTweak*> tweaksAppliedBy(std::string_view id) {
    std::vector<const ReportedTweak*> out;
    for (const auto& t : kReportedTweaks)
        if (t.apply == id ||
            (id == "recomendado" &&
             std::find(kRecomendado.begin(), kRecomendado.end(), t.apply) != kRecomendado.end()))
            out.push_back(&t);
    return out;
}

const ReportedTweak* undoneBy(std::string_view id) {
    if (id.starts_with(kRestaurarPrefix)) return reportedTweak(id.substr(kRestaurarPrefix.size()));
    for (const auto& t : kReportedTweaks)
        if (t.undo == id) return &t;
    return nullptr;
}

void addCatalogue(ActionTable& r, const StepDeps& env, const CatalogueDeps& parts) {
    constexpr std::string_view kRamTitle = "Memória RAM otimizada";
    Builder b{env, r};
    const std::string jogos = "2 - Processador e Jogos", ram = "3 - Memoria RAM",
                      win = "4 - Windows", extras = "5 - Extras", novos = "6 - Novos";
    auto& e = env;

    b.regPair("jogos_on", "jogos_off", "Prioridade para jogos", jogos, "Otimizar jogos");
    b.regPair("fivem_on", "fivem_off", "Prioridade alta no GTA V e FiveM", jogos,
              "Prioridade alta FiveM e GTA");
    // The script files keep their old names: installed copies and their records use them.
    b.batPair("plano_on", "plano_off", "Plano de energia de desempenho",
              jogos + "\\Plano de energia DAZ - ATIVAR.bat",
              jogos + "\\Plano de energia DAZ - REMOVER.bat");
    b.pair(kRamTitle, "ram_on",
           {batFile(e, ram + "\\Otimizar RAM - AUTOMATICO.bat", applied(kRamTitle))}, "ram_off",
           {regFile(e, ram + "\\Otimizar RAM - DESFAZER.reg", undone(kRamTitle))});
    b.regPair("resposta_on", "resposta_off", "Resposta do PC", win, "Resposta do PC");
    b.regPair("gamedvr_on", "gamedvr_off", "Game DVR e Game Bar desligados", win,
              "Game DVR e Game Bar OFF");
    b.batPair("latencia_on", "latencia_off", "Latência do sistema (BCD)",
              win + "\\Latencia BCD - APLICAR.bat", win + "\\Latencia BCD - DESFAZER.bat");
    b.pair("Compressão de memória desligada", "compress_on",
           {psStep(e, std::string(kCompressOff),
                   applied("Compressão de memória desligada") + ". Reinicie o PC para valer.")},
           "compress_off",
           {psStep(e, std::string(kCompressOn),
                   undone("Compressão de memória desligada") + ". Reinicie o PC para valer.")});
    b.regPair("servicos_on", "servicos_off", "Serviços desnecessários desligados", win,
              "Servicos desnecessarios OFF");
    b.pair("vmem_fix", {call([e](const Emitter& emit) { return vmemFix(e, emit); })},  //
           "vmem_auto",
           {psStep(e, std::string(kVmemAuto),
                   undone("Memória virtual fixa") +
                       ": o Windows volta a escolher o tamanho. Reinicie o PC para valer.")});
    b.pair("Mitigações do processador desligadas", "mitig_off",
           {call([e](const Emitter& emit) { return mitigOff(e.reg, emit); })}, "mitig_on",
           {call([e](const Emitter& emit) { return mitigOn(e.reg, emit); })});
    const Step refresh = call([e](const Emitter& emit) { return refreshDesktop(e.params, emit); });
    const std::string_view visual = "Efeitos visuais leves";
    b.pair(
        visual, "visual_on",
        {regFile(e, extras + "\\Efeitos visuais leves - APLICAR.reg", applied(visual)), refresh},
        "visual_off",
        {regFile(e, extras + "\\Efeitos visuais leves - DESFAZER.reg", undone(visual)), refresh});
    r.noteRegFile("visual_on", extras + "\\Efeitos visuais leves - APLICAR.reg");
    r.noteRegFile("visual_off", extras + "\\Efeitos visuais leves - DESFAZER.reg");
    b.regPair("bgapps_on", "bgapps_off", "Apps em segundo plano desligados", extras,
              "Apps em segundo plano OFF");
    b.regPair("hags_on", "hags_off", "Agendamento de GPU por hardware (HAGS)", extras,
              "Agendamento de GPU (HAGS)", "ATIVAR", "PADRAO");
    const std::string_view mouse = "Mouse sem aceleração";
    b.pair(mouse, "mouse_on",
           {regFile(e, extras + "\\Mouse sem aceleracao - APLICAR.reg", applied(mouse)),
            call([e](const Emitter& emit) { return applyMouse(e.params, false, emit); })},
           "mouse_off",
           {regFile(e, extras + "\\Mouse sem aceleracao - DESFAZER.reg", undone(mouse)),
            call([e](const Emitter& emit) { return applyMouse(e.params, true, emit); })});
    r.noteRegFile("mouse_on", extras + "\\Mouse sem aceleracao - APLICAR.reg");
    r.noteRegFile("mouse_off", extras + "\\Mouse sem aceleracao - DESFAZER.reg");
    b.regPair("sticky_on", "sticky_off", "Teclas de aderência desligadas", extras,
              "Teclas de aderencia OFF");
    b.regPair("entrega_on", "entrega_off", "Otimização de Entrega desligada", extras,
              "Zuzidozedo de Entrega OFF");
    b.regPair("mpo_on", "mpo_off", "MPO desligado", novos, "MPO (travadas e piscadas) OFF");
    b.batPair("usb_on", "usb_off", "Suspensão seletiva USB desligada",
              novos + "\\Suspensao seletiva USB OFF - APLICAR.bat",
              novos + "\\Suspensao seletiva USB OFF - DESFAZER.bat");
    // The marker follows the script: the runner goes on after a failed step, so the marker
    // is set (or cleared) even when the script failed.
    auto scriptAndMarker = [&](const char* on, const char* off, const char* marca,
                               std::string_view title, auto kind, const std::string& path,
                               const char* ext) {
        b.pair(title, on,
               {kind(e, path + " - APLICAR" + ext, applied(title)), marker(e, marca, true)}, off,
               {kind(e, path + " - DESFAZER" + ext, undone(title)), marker(e, marca, false)});
    };
    auto ps1 = [](const StepDeps& x, std::string p, std::string done) {
        return ps1File(x, std::move(p), std::move(done));
    };
    auto bat = [](const StepDeps& x, std::string p, std::string done) {
        return batFile(x, std::move(p), std::move(done));
    };
    scriptAndMarker("nic_on", "nic_off", "nic", "Rede sem economia de energia", ps1,
                    novos + "\\Rede - adaptador sem economia de energia", ".ps1");
    scriptAndMarker("dns_on", "dns_off", "dns", "DNS rápido (Cloudflare)", ps1,
                    novos + "\\DNS rapido (Cloudflare)", ".ps1");
    {
        // What Memory Integrity was is recorded before the import, and the undo puts back
        // exactly that; without a record the undo file only removes what the import wrote.
        const std::string vbs = novos + "\\Integridade de memoria (VBS) OFF";
        const std::string_view title = "Integridade da memória (VBS) desligada";
        const Step applyFile = regFile(e, vbs + " - APLICAR.reg", applied(title));
        const Step undoFile = regFile(e, vbs + " - DESFAZER.reg", undone(title));
        b.pair(title, "vbs_on",
               {call([e, applyFile](const Emitter& emit) -> Status {
                    if (auto r = saveMemoryIntegrity(e); !r) return r;
                    return applyFile.fn(emit);
                }),
                marker(e, "vbs", true)},
               "vbs_off",
               {call([e, undoFile](const Emitter& emit) -> Status {
                    auto restored = restoreMemoryIntegrity(e, emit);
                    if (!restored) return restored.error();
                    return *restored ? Status{} : undoFile.fn(emit);
                }),
                marker(e, "vbs", false)});
        r.noteRegFile("vbs_on", vbs + " - APLICAR.reg");
    }
    scriptAndMarker("wu_on", "wu_off", "wu", "Windows Update pausado por 7 dias", ps1,
                    novos + "\\Pausar Windows Update 7 dias", ".ps1");
    scriptAndMarker("hiber_on", "hiber_off", "hiber",
                    "Hibernação e Inicialização Rápida desligadas", bat,
                    novos + "\\Hibernacao e Inicializacao Rapida OFF", ".bat");
    b.pair("Widgets, Bing e Copilot desligados", "widgets_on",
           {marker(e, "widgets", true),
            call([e](const Emitter& emit) { return widgets(e.reg, true, emit); })},
           "widgets_off", {marker(e, "widgets", false), call([e](const Emitter& emit) {
                               return widgets(e.reg, false, emit);
                           })});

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

    Steps desfazer =
        r.join({"jogos_off", "fivem_off", "resposta_off", "gamedvr_off", "plano_off", "ram_off",
                "visual_off", "bgapps_off", "entrega_off", "sticky_off", "mouse_off", "hags_off",
                "latencia_off", "compress_off", "servicos_off", "mitig_on", "mpo_off", "usb_off"});
    auto first = [&r](const char* id) { return Steps{r.table().find(id)->second.front()}; };
    const Steps widgetsOff = r.table().find("widgets_off")->second;
    auto titled = [](std::string title, Step s) {
        s.title = std::move(title);
        return s;
    };
    desfazer.push_back(titled("DNS rápido (Cloudflare)", seMarcado(e, "dns", first("dns_off"))));
    desfazer.push_back(
        titled("Windows Update pausado por 7 dias", seMarcado(e, "wu", first("wu_off"))));
    desfazer.push_back(
        titled("Widgets, Bing e Copilot desligados",
               seMarcado(e, "widgets", Steps(widgetsOff.begin() + 1, widgetsOff.end()))));
    desfazer.push_back(
        titled("Rede sem economia de energia", seMarcado(e, "nic", first("nic_off"))));
    desfazer.push_back(
        titled("Integridade da memória (VBS) desligada", seMarcado(e, "vbs", first("vbs_off"))));
    desfazer.push_back(titled("Hibernação e Inicialização Rápida desligadas",
                              seMarcado(e, "hiber", first("hiber_off"))));
    desfazer.push_back(titled(
        "Ajustes de cada jogo",
        call([&games = parts.games](const Emitter& emit) { return games.desfazerJogos(emit); })));
    // The Game Mode state goes; the power plan is left as it is.
    desfazer.push_back(titled("Modo Jogo", call([&gm](const Emitter&) -> Status {
                                  gm.apagarModoJogo();
                                  return {};
                              })));
    r.add(std::string(kDesfazerTudo), std::move(desfazer));
}

}  // namespace raz::actions
