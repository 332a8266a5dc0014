#include "actions/catalogue.hpp"

#include <filesystem>

#include "actions/steps.hpp"
#include "actions/tweaks.hpp"
#include "core/paths.hpp"

namespace raz::actions {
namespace {

// A step that calls a hook, or reports that its part of the program is not there yet.
Step hook(StepFn fn) {
    if (!fn) return call([](const Emitter&) -> Status { return fail(std::string(kNotYet)); });
    return call(std::move(fn));
}

Status notYet() {
    return fail(std::string(kNotYet));
}

struct Builder {
    const Env& env;
    std::map<std::string, Steps, std::less<>>& t;

    void pair(const char* on, Steps applySteps, const char* off, Steps undoSteps) {
        t[on] = std::move(applySteps);
        t[off] = std::move(undoSteps);
    }
    // The common shape: one script applies, its twin undoes.
    void regPair(const char* on, const char* off, const std::string& folder,
                 const std::string& name, const char* applyWord = "APLICAR",
                 const char* undoWord = "DESFAZER") {
        pair(on, {regFile(env, folder + "\\" + name + " - " + applyWord + ".reg")}, off,
             {regFile(env, folder + "\\" + name + " - " + undoWord + ".reg")});
    }
    // The steps of several ids, one after the other.
    Steps join(std::initializer_list<const char*> ids) const {
        Steps out;
        for (const char* id : ids) {
            const auto& s = t.at(id);
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    }
};

}  // namespace

Catalogue::Catalogue(const Env& env, Hooks hooks)
    : hooks_(std::move(hooks)),
      gameToggleId_("^g_([a-z0-9]+)_(prio|gpu|fso)_(on|off)$"),
      gfxId_("^gfx_([a-z0-9]+)_(apply|restore)$") {
    Builder b{env, table_};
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
    auto reg = [](const Env& x, std::string p) { return regFile(x, std::move(p)); };
    auto bat = [](const Env& x, std::string p) { return batFile(x, std::move(p)); };
    scriptAndMarker("nic_on", "nic_off", "nic", ps1,
                    novos + "\\Rede - adaptador sem economia de energia", ".ps1");
    scriptAndMarker("dns_on", "dns_off", "dns", ps1, novos + "\\DNS rapido (Cloudflare)", ".ps1");
    scriptAndMarker("vbs_on", "vbs_off", "vbs", reg, novos + "\\Integridade de memoria (VBS) OFF",
                    ".reg");
    scriptAndMarker("wu_on", "wu_off", "wu", ps1, novos + "\\Pausar Windows Update 7 dias", ".ps1");
    scriptAndMarker("hiber_on", "hiber_off", "hiber", bat,
                    novos + "\\Hibernacao e Inicializacao Rapida OFF", ".bat");
    b.pair("widgets_on", {marker(e, "widgets", true), call([e](const Emitter& emit) {
                              return widgets(e.reg, true, emit);
                          })},
           "widgets_off", {marker(e, "widgets", false), call([e](const Emitter& emit) {
                               return widgets(e.reg, false, emit);
                           })});

    table_["limpar_temp"] = {batFile(e, "1 - Limpeza\\Limpar temporarios.bat")};
    table_["limpar_fivem"] = {batFile(e, "1 - Limpeza\\Limpar cache do FiveM.bat")};
    table_["shader_cache"] = {hook(hooks_.limparShaders)};
    table_["cs2_shader"] = {hook(hooks_.limparShaderCS2)};
    table_["graficos_leves"] = {call([gfx = hooks_.gfxApply](const Emitter& emit) {
        return gfx ? gfx("gtav", emit) : notYet();
    })};
    table_["fechar_bg"] = {hook(hooks_.fecharProgramas)};
    table_["liberar_ram"] = {hook(hooks_.liberarRAM)};
    table_["modo_jogo"] = {hook(hooks_.modoJogoOn)};
    table_["modo_jogo_off"] = {hook(hooks_.modoJogoOff)};
    table_["startup_off"] = {hook(hooks_.desligarStartupSeguros)};
    table_["ponto"] = {call([e](const Emitter& emit) { return pontoRestauracao(e.runner, emit); })};
    table_["reiniciar"] = {call([e](const Emitter& emit) { return reiniciar(e.runner, emit); })};

    // Bundles copy the steps of the ids above; nothing changes them after start.
    table_["limpeza"] = b.join({"limpar_temp", "limpar_fivem", "shader_cache"});

    Steps recomendado = table_.at("ponto");
    const Steps ten = b.join({"jogos_on", "fivem_on", "resposta_on", "gamedvr_on", "plano_on",
                              "ram_on", "visual_on", "bgapps_on", "entrega_on", "sticky_on"});
    recomendado.insert(recomendado.end(), ten.begin(), ten.end());
    table_["recomendado"] = std::move(recomendado);

    Steps desfazer =
        b.join({"jogos_off", "fivem_off", "resposta_off", "gamedvr_off", "plano_off", "ram_off",
                "visual_off", "bgapps_off", "entrega_off", "sticky_off", "mouse_off", "hags_off",
                "latencia_off", "compress_off", "servicos_off", "mitig_on", "mpo_off", "usb_off"});
    auto first = [this](const char* id) { return Steps{table_.at(id).front()}; };
    const Steps& widgetsOff = table_.at("widgets_off");
    desfazer.push_back(seMarcado(e, "dns", first("dns_off")));
    desfazer.push_back(seMarcado(e, "wu", first("wu_off")));
    desfazer.push_back(seMarcado(e, "widgets", Steps(widgetsOff.begin() + 1, widgetsOff.end())));
    desfazer.push_back(seMarcado(e, "nic", first("nic_off")));
    desfazer.push_back(seMarcado(e, "vbs", first("vbs_off")));
    desfazer.push_back(seMarcado(e, "hiber", first("hiber_off")));
    desfazer.push_back(hook(hooks_.desfazerJogos));
    desfazer.push_back(call([appDir = e.appDir](const Emitter&) -> Status {
        // The Game Mode state goes; the power plan is left as it is.
        std::error_code ec;
        std::filesystem::remove(fsPath(joinPath(appDir, "modojogo.json")), ec);
        return {};
    }));
    table_["desfazer"] = std::move(desfazer);
}

std::optional<Steps> Catalogue::stepsFor(std::string_view id) const {
    if (auto it = table_.find(id); it != table_.end()) return it->second;
    const std::string s(id);
    std::smatch m;
    if (std::regex_match(s, m, gameToggleId_)) {
        return Steps{call([toggle = hooks_.gameToggle, game = m.str(1), kind = m.str(2),
                           on = m.str(3) == "on"](const Emitter& emit) {
            return toggle ? toggle(game, kind, on, emit) : notYet();
        })};
    }
    if (std::regex_match(s, m, gfxId_)) {
        const bool apply = m.str(2) == "apply";
        return Steps{call([fn = apply ? hooks_.gfxApply : hooks_.gfxRestore, game = m.str(1)](
                              const Emitter& emit) { return fn ? fn(game, emit) : notYet(); })};
    }
    return std::nullopt;
}

}  // namespace raz::actions
