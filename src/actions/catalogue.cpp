#include "actions/catalogue.hpp"

#include "actions/steps.hpp"
#include "actions/tweaks.hpp"

namespace raz::actions {
namespace {

struct Builder {
    const Env& env;
    Registry& r;

    void pair(const char* on, Steps applySteps, const char* off, Steps undoSteps) {
        r.add(on, std::move(applySteps));
        r.add(off, std::move(undoSteps));
    }
    // The common shape: one script applies, its twin undoes.
    void regPair(const char* on, const char* off, const std::string& folder,
                 const std::string& name, const char* applyWord = "APLICAR",
                 const char* undoWord = "DESFAZER") {
        pair(on, {regFile(env, folder + "\\" + name + " - " + applyWord + ".reg")}, off,
             {regFile(env, folder + "\\" + name + " - " + undoWord + ".reg")});
    }
};

}  // namespace

void addCatalogue(Registry& r, const Env& env) {
    Builder b{env, r};
    const std::string jogos = "2 - Processador e Jogos", ram = "3 - Memoria RAM",
                      win = "4 - Windows", extras = "5 - Extras", novos = "6 - Novos";
    auto& e = env;

    b.regPair("jogos_on", "jogos_off", jogos, "Otimizar jogos");
    b.regPair("fivem_on", "fivem_off", jogos, "Prioridade alta FiveM e GTA");
    b.pair("plano_on", {batFile(e, jogos + "\\Plano de energia DAZ - ATIVAR.bat")},  //
           "plano_off", {batFile(e, jogos + "\\Plano de energia DAZ - REMOVER.bat")});
    b.pair("ram_on", {batFile(e, ram + "\\Otimizar RAM - AUTOMATICO.bat")},  //
           "ram_off", {regFile(e, ram + "\\Otimizar RAM - DESFAZER.reg")});
    b.regPair("resposta_on", "resposta_off", win, "Resposta do PC");
    b.regPair("gamedvr_on", "gamedvr_off", win, "Game DVR e Game Bar OFF");
    b.pair("latencia_on", {batFile(e, win + "\\Latencia BCD - APLICAR.bat")},  //
           "latencia_off", {batFile(e, win + "\\Latencia BCD - DESFAZER.bat")});
    b.pair(
        "compress_on",
        {psStep(e, std::string(kCompressOff),
                "Compressão de memória desativada. Reinicie o PC para valer.")},
        "compress_off",
        {psStep(e, std::string(kCompressOn), "Compressão de memória reativada. Reinicie o PC.")});
    b.regPair("servicos_on", "servicos_off", win, "Servicos desnecessarios OFF");
    b.pair("vmem_fix", {call([e](const Emitter& emit) { return vmemFix(e, emit); })},  //
           "vmem_auto",
           {psStep(e, std::string(kVmemAuto),
                   "Memória virtual voltou para o automático do Windows. Reinicie o PC.")});
    b.pair("mitig_off", {call([e](const Emitter& emit) { return mitigOff(e.reg, emit); })},
           "mitig_on", {call([e](const Emitter& emit) { return mitigOn(e.reg, emit); })});
    const Step refresh = call([e](const Emitter& emit) { return refreshDesktop(e.params, emit); });
    b.pair("visual_on", {regFile(e, extras + "\\Efeitos visuais leves - APLICAR.reg"), refresh},
           "visual_off", {regFile(e, extras + "\\Efeitos visuais leves - DESFAZER.reg"), refresh});
    b.regPair("bgapps_on", "bgapps_off", extras, "Apps em segundo plano OFF");
    b.regPair("hags_on", "hags_off", extras, "Agendamento de GPU (HAGS)", "ATIVAR", "PADRAO");
    b.pair("mouse_on",
           {regFile(e, extras + "\\Mouse sem aceleracao - APLICAR.reg"),
            call([e](const Emitter& emit) { return applyMouse(e.params, false, emit); })},
           "mouse_off",
           {regFile(e, extras + "\\Mouse sem aceleracao - DESFAZER.reg"),
            call([e](const Emitter& emit) { return applyMouse(e.params, true, emit); })});
    b.regPair("sticky_on", "sticky_off", extras, "Teclas de aderencia OFF");
    b.regPair("entrega_on", "entrega_off", extras, "Zuzidozedo de Entrega OFF");
    b.regPair("mpo_on", "mpo_off", novos, "MPO (travadas e piscadas) OFF");
    b.pair("usb_on", {batFile(e, novos + "\\Suspensao seletiva USB OFF - APLICAR.bat")},  //
           "usb_off", {batFile(e, novos + "\\Suspensao seletiva USB OFF - DESFAZER.bat")});
    // The marker follows the script: the runner goes on after a failed step, so the marker
    // is set (or cleared) even when the script failed.
    auto scriptAndMarker = [&](const char* on, const char* off, const char* marca, auto kind,
                               const std::string& path, const char* ext) {
        b.pair(on, {kind(e, path + " - APLICAR" + ext), marker(e, marca, true)},  //
               off, {kind(e, path + " - DESFAZER" + ext), marker(e, marca, false)});
    };
    auto ps1 = [](const Env& x, std::string p) { return ps1File(x, std::move(p)); };
    auto bat = [](const Env& x, std::string p) { return batFile(x, std::move(p)); };
    scriptAndMarker("nic_on", "nic_off", "nic", ps1,
                    novos + "\\Rede - adaptador sem economia de energia", ".ps1");
    scriptAndMarker("dns_on", "dns_off", "dns", ps1, novos + "\\DNS rapido (Cloudflare)", ".ps1");
    {
        // What Memory Integrity was is recorded before the import, and the undo puts back
        // exactly that; without a record the undo file only removes what the import wrote.
        const std::string vbs = novos + "\\Integridade de memoria (VBS) OFF";
        const Step applyFile = regFile(e, vbs + " - APLICAR.reg");
        const Step undoFile = regFile(e, vbs + " - DESFAZER.reg");
        b.pair("vbs_on",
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
    }
    scriptAndMarker("wu_on", "wu_off", "wu", ps1, novos + "\\Pausar Windows Update 7 dias", ".ps1");
    scriptAndMarker("hiber_on", "hiber_off", "hiber", bat,
                    novos + "\\Hibernacao e Inicializacao Rapida OFF", ".bat");
    b.pair("widgets_on", {marker(e, "widgets", true), call([e](const Emitter& emit) {
                              return widgets(e.reg, true, emit);
                          })},
           "widgets_off", {marker(e, "widgets", false), call([e](const Emitter& emit) {
                               return widgets(e.reg, false, emit);
                           })});

    r.add("limpar_temp", {batFile(e, "1 - Limpeza\\Limpar temporarios.bat")});
    r.add("limpar_fivem", {batFile(e, "1 - Limpeza\\Limpar cache do FiveM.bat")});
    r.add("shader_cache", {r.use("limparShaders")});
    r.add("cs2_shader", {r.use("limparShaderCS2")});
    r.add("graficos_leves", {r.runs("gfx_gtav_apply")});
    r.add("fechar_bg", {r.use("fecharProgramas")});
    r.add("liberar_ram", {r.use("liberarRAM")});
    r.add("modo_jogo", {r.use("modoJogoOn")});
    r.add("modo_jogo_off", {r.use("modoJogoOff")});
    r.add("startup_off", {r.use("desligarStartupSeguros")});
    r.add("ponto", {call([e](const Emitter& emit) { return pontoRestauracao(e.runner, emit); })});
    r.add("reiniciar", {call([e](const Emitter& emit) { return reiniciar(e.runner, emit); })});

    // Bundles copy the steps of the ids above; nothing changes them after start.
    r.add("limpeza", r.join({"limpar_temp", "limpar_fivem", "shader_cache"}));

    Steps recomendado = r.join({"ponto"});
    const Steps ten = r.join({"jogos_on", "fivem_on", "resposta_on", "gamedvr_on", "plano_on",
                              "ram_on", "visual_on", "bgapps_on", "entrega_on", "sticky_on"});
    recomendado.insert(recomendado.end(), ten.begin(), ten.end());
    r.add("recomendado", std::move(recomendado));

    Steps desfazer =
        r.join({"jogos_off", "fivem_off", "resposta_off", "gamedvr_off", "plano_off", "ram_off",
                "visual_off", "bgapps_off", "entrega_off", "sticky_off", "mouse_off", "hags_off",
                "latencia_off", "compress_off", "servicos_off", "mitig_on", "mpo_off", "usb_off"});
    auto first = [&r](const char* id) { return Steps{r.table().find(id)->second.front()}; };
    const Steps widgetsOff = r.join({"widgets_off"});
    desfazer.push_back(seMarcado(e, "dns", first("dns_off")));
    desfazer.push_back(seMarcado(e, "wu", first("wu_off")));
    desfazer.push_back(seMarcado(e, "widgets", Steps(widgetsOff.begin() + 1, widgetsOff.end())));
    desfazer.push_back(seMarcado(e, "nic", first("nic_off")));
    desfazer.push_back(seMarcado(e, "vbs", first("vbs_off")));
    desfazer.push_back(seMarcado(e, "hiber", first("hiber_off")));
    // Per-game settings exist only once the games part offers their undo.
    desfazer.push_back(r.useIfOffered("desfazerJogos"));
    // The Game Mode state goes; the power plan is left as it is.
    desfazer.push_back(r.useIfOffered("apagarModoJogo"));
    r.add("desfazer", std::move(desfazer));
}

}  // namespace raz::actions
