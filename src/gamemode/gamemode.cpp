#include "gamemode/gamemode.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "actions/power_plans.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "games/catalogue.hpp"

namespace raz::gamemode {
namespace {

// A lower-case plan GUID, as activePlan gives it.
bool planGuid(std::string_view s) {
    return isGuid(s) && s.find_first_of("ABCDEF") == std::string_view::npos;
}

// powercfg with these arguments, hidden; true when it exited with code 0.
bool powercfg(const GameModeDeps& m, std::vector<std::string> args) {
    return bool(m.runner.sysRun("powercfg.exe", std::move(args)));
}

// The plan Game Mode switches to: ours, else Windows' High performance, else ours made now the
// way our plan script makes it (a copy of High performance under our fixed GUID, which Windows
// can copy even where it hides that plan). A copy without a target would get a new GUID on
// every run, and activating High performance's own GUID would still fail. "" when none.
std::string planoDesempenho(const GameModeDeps& m) {
    const std::string daz(actions::kPlanoDaz);
    const std::string alto(actions::kPlanoAltoDesempenho);
    if (actions::planExists(m.runner, daz)) return daz;
    if (actions::planExists(m.runner, alto)) return alto;
    if (!powercfg(m, {"/duplicatescheme", alto, daz})) return {};
    (void)powercfg(m, {"/changename", daz, "RAZ Edevuradov Desempenho",
                       "Alto desempenho para jogos - RAZ Edevuradov"});
    return daz;
}

}  // namespace

const std::array<HeavyProgram, 28> kProgramasPesados = {{
    {"onedrive.exe", "OneDrive"},
    {"teams.exe", "Microsoft Teams"},
    {"ms-teams.exe", "Microsoft Teams"},
    {"epicgameslauncher.exe", "Epic Games Launcher", true},
    {"eadesktop.exe", "EA app", true},
    {"ea app.exe", "EA app", true},
    {"battle.net.exe", "Battle.net", true},
    {"upc.exe", "Ubisoft Connect", true},
    {"ubisoftconnect.exe", "Ubisoft Connect", true},
    {"googledrivefs.exe", "Google Drive"},
    {"dropbox.exe", "Dropbox"},
    {"widgets.exe", "Widgets do Windows"},
    {"widgetservice.exe", "Widgets do Windows"},
    {"phoneexperiencehost.exe", "Vincular ao Celular"},
    {"yourphone.exe", "Vincular ao Celular"},
    {"ccleaner.exe", "CCleaner"},
    {"ccleaner64.exe", "CCleaner"},
    {"overwolf.exe", "Overwolf"},
    {"megasync.exe", "MEGA"},
    {"skype.exe", "Skype"},
    {"lightshot.exe", "Lightshot"},
    {"greenshot.exe", "Greenshot"},
    {"utorrent.exe", "uTorrent"},
    {"qbittorrent.exe", "qBittorrent"},
    {"gamebar.exe", "Xbox Game Bar"},
    {"galaxyclient.exe", "GOG Galaxy", true},
    {"creative cloud.exe", "Adobe Creative Cloud"},
    {"adobe desktop service.exe", "Adobe Creative Cloud"},
}};

MjLoaded mjLoad(const appdata::AppData& folder, std::int64_t bootNow) {
    MjLoaded out;
    const auto text = folder.read(kStateFile, kMaxStateBytes);
    if (!text || !*text) return out;
    const auto j = nlohmann::json::parse(**text, nullptr, false);
    if (!j.is_object()) return out;
    // A field may be missing (it reads as zero or empty), never of another type.
    auto integer = [&j](const char* key, std::int64_t& to) {
        if (!j.contains(key)) return true;
        if (!j[key].is_number_integer()) return false;
        to = j[key].get<std::int64_t>();
        return true;
    };
    if (!integer("since", out.state.Since) || !integer("boot", out.state.Boot)) return out;
    if (j.contains("anterior")) {
        if (!j["anterior"].is_string()) return out;
        const auto anterior = j["anterior"].get<std::string>();
        if (planGuid(anterior)) out.state.Anterior = anterior;
    }
    // Only a plain false says the plan was not switched (a file from before says nothing).
    if (j.contains("plano") && j["plano"].is_boolean()) out.state.Plano = j["plano"].get<bool>();
    const std::int64_t apart = out.state.Boot - bootNow;
    out.valid = apart >= -kSameSessionSeconds && apart <= kSameSessionSeconds;
    return out;
}

void mjSave(const appdata::AppData& folder, const MjState& s) {
    nlohmann::ordered_json j;
    j["since"] = s.Since;
    j["boot"] = s.Boot;
    j["anterior"] = s.Anterior;
    j["plano"] = s.Plano;
    (void)folder.write(kStateFile, j.dump());
}

void mjDelete(const appdata::AppData& folder) {
    (void)folder.remove(kStateFile);
}

std::int64_t modoJogoDesde(const GameModeDeps& m) {
    const MjLoaded l = mjLoad(m.appData(), bootTime(m.clock, m.sys));
    return l.valid ? l.state.Since : 0;
}

bool modoJogoComPlano(const GameModeDeps& m) {
    const MjLoaded l = mjLoad(m.appData(), bootTime(m.clock, m.sys));
    return !l.valid || l.state.Plano;
}

HeavyNames nomesPesados() {
    HeavyNames out;
    for (const HeavyProgram& p : kProgramasPesados) {
        auto& names = p.launcher ? out.launchers : out.programas;
        if (std::find(names.begin(), names.end(), p.nome) == names.end())
            names.emplace_back(p.nome);
    }
    return out;
}

Status fecharPesados(const GameModeDeps& m, const Emitter& emit, Launchers launchers) {
    const auto abertos = m.openPrograms();
    // A game of the catalogue running now may be one that ends with its launcher.
    const bool jogoAberto =
        launchers == Launchers::SemJogoAberto &&
        std::any_of(games::gameTable().begin(), games::gameTable().end(),
                    [&abertos](const games::Game& g) { return games::gameRunning(g, abertos); });
    const bool fecharLaunchers = launchers == Launchers::SemJogoAberto && !jogoAberto;
    int fechados = 0;
    std::string mantidos;
    for (const HeavyProgram& p : kProgramasPesados) {
        const std::string_view name = p.exe;
        if (!abertos.contains(std::string(name))) continue;
        const std::string shown(name.substr(0, name.size() - 4));
        if (p.launcher && !fecharLaunchers) {
            mantidos += (mantidos.empty() ? "" : ", ") + shown;
            continue;
        }
        m.marcarFechado(name);
        if (!m.runner.sysRun("taskkill.exe", {"/f", "/im", std::string(name)})) continue;
        emit("out", "Fechado: " + shown);
        ++fechados;
    }
    if (!mantidos.empty())
        emit("out", "Ficam abertos, porque o jogo pode fechar junto: " + mantidos);
    if (fechados > 0)
        emit("ok", "[OK] " + countText(fechados, "programa fechado", "programas fechados") +
                       ". Eles voltam a abrir quando você reiniciar o PC.");
    else
        emit("ok", "[OK] Nenhum programa pesado estava aberto.");
    return {};
}

Status fecharProgramas(const GameModeDeps& m, const Emitter& emit) {
    return fecharPesados(m, emit, Launchers::SemJogoAberto);
}

Status liberarRAM(const GameModeDeps& m, const Emitter& emit) {
    auto available = [&m]() -> std::uint64_t {
        const auto s = m.sys.memStatus();
        return s ? s->AvailPhys : 0;
    };
    const std::uint64_t before = available();
    if (auto r = winapi::purgeStandby(m.desktop); !r) return r;
    m.clock.sleepMs(500);
    const std::uint64_t after = available();
    const std::uint64_t gain = after > before ? (after - before) >> 20 : 0;
    emit("ok", "[OK] RAM em cache liberada: " + std::to_string(gain) + " MB livres a mais");
    return {};
}

Status ligarModoJogo(const GameModeDeps& m, const Emitter& emit, Launchers launchers) {
    const std::string previous = actions::activePlan(m.runner);
    (void)fecharPesados(m, emit, launchers);
    if (auto r = liberarRAM(m, emit); !r)
        emit("out", "Não foi possível liberar a RAM em cache: " + r.error().message);

    const std::string plan = planoDesempenho(m);
    const bool comPlano = !plan.empty() && powercfg(m, {"/setactive", plan});
    if (comPlano) emit("ok", "[OK] Plano de desempenho ativado");

    // Switched on again in the same session: the first switch's time and plan stay; whether
    // the performance plan is on is this switch's.
    const MjLoaded now = mjLoad(m.appData(), bootTime(m.clock, m.sys));
    if (!now.valid || now.state.Anterior.empty())
        mjSave(m.appData(), {m.clock.nowUnix(), bootTime(m.clock, m.sys), previous, comPlano});
    else if (now.state.Plano != comPlano)
        mjSave(m.appData(), {now.state.Since, now.state.Boot, now.state.Anterior, comPlano});
    // Half of what it promises is not "[OK]": a warning that says what was not done.
    if (comPlano)
        emit("ok", "[OK] Modo Jogo ativo. Bom jogo!");
    else
        emit("out",
             "[AVISO] Modo Jogo ligado, sem o plano de desempenho: o Windows não deixou trocar o "
             "plano de energia, que ficou como estava.");
    return {};
}

Status modoJogoOn(const GameModeDeps& m, const Emitter& emit) {
    return ligarModoJogo(m, emit, Launchers::SemJogoAberto);
}

Status modoJogoAuto(const GameModeDeps& m, const Emitter& emit) {
    return ligarModoJogo(m, emit, Launchers::Nunca);
}

Status modoJogoOff(const GameModeDeps& m, const Emitter& emit) {
    const MjLoaded l = mjLoad(m.appData(), bootTime(m.clock, m.sys));
    if (l.valid && !l.state.Anterior.empty() && l.state.Anterior != actions::kPlanoDaz &&
        powercfg(m, {"/setactive", l.state.Anterior}))
        emit("ok", "[OK] Plano de energia anterior restaurado");
    mjDelete(m.appData());
    emit("ok", "[OK] Modo Jogo desativado");
    return {};
}

}  // namespace raz::gamemode
