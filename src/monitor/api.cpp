#include "monitor/api.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "core/text.hpp"
#include "server/frame.hpp"
#include "server/json.hpp"

namespace raz::monitor {
namespace {

using ojson = nlohmann::ordered_json;

double umaCasa(double v) {
    return std::round(v * 10) / 10;  // halves away from zero
}

ojson okReply(const Status& r) {
    if (r) return ojson{{"ok", true}};
    return ojson{{"ok", false}, {"error", r.error().message}};
}

ojson toJson(const TopItem& t) {
    return ojson{{"name", t.Name}, {"path", t.Path}, {"cpu", t.CPU},  {"mem", t.MemMB},
                 {"n", t.N},       {"pid", t.PID},   {"prot", t.Prot}};
}

ojson toJson(const Volta& v) {
    return ojson{{"name", v.Name},       {"path", v.Path},          {"count", v.Count},
                 {"last", v.Last},       {"parent", v.Parent},      {"byUser", v.ByUser},
                 {"running", v.Running}, {"instances", v.Instances}};
}

ojson toJson(const DiscoInfo& d) {
    return ojson{{"l", d.L}, {"free", d.Free}, {"total", d.Total}};
}

template <class T>
ojson listOrEmpty(const std::vector<T>& items) {
    ojson arr = ojson::array();
    for (const auto& i : items) arr.push_back(toJson(i));
    return arr;
}

// The index of "/api/monitor/unblock": a missing or unparsable value counts as 0.
std::int64_t indice(std::string_view text) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return 0;
    return v;
}

}  // namespace

std::vector<TopItem> topItems(const std::vector<ProcInfo>& procs,
                              const std::set<std::uint32_t>& ownTree,
                              const std::set<std::uint32_t>& ancestors) {
    std::vector<TopItem> rows;
    std::unordered_map<std::string, std::size_t> rowOf;
    for (const auto& p : procs) {
        if (p.PID == 0 || p.PID == 4 || ownTree.contains(p.PID)) continue;
        const std::string n = lowerText(p.Name);
        auto [it, added] = rowOf.try_emplace(n, rows.size());
        if (added) {
            rows.push_back({p.Name, p.Path, 0, 0, 0, p.PID,
                            processosProtegidos().contains(n) || processosDoSistema().contains(n)});
        }
        TopItem& row = rows[it->second];
        if (ancestors.contains(p.PID)) row.Prot = true;
        if (row.Path.empty()) row.Path = p.Path;
        row.CPU += p.CPU;
        row.MemMB += p.MemMB;
        ++row.N;
    }
    for (auto& r : rows) r.CPU = umaCasa(r.CPU);
    auto score = [](const TopItem& t) { return t.CPU * 30 + static_cast<double>(t.MemMB) / 40; };
    const std::size_t keep = std::min<std::size_t>(12, rows.size());
    std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(keep), rows.end(),
                      [&](const TopItem& a, const TopItem& b) { return score(a) > score(b); });
    rows.resize(keep);
    return rows;
}

std::vector<Volta> ordenarVoltas(const std::map<std::string, Volta>& voltas) {
    std::vector<Volta> out;
    out.reserve(voltas.size());
    for (const auto& [n, v] : voltas) out.push_back(v);
    std::sort(out.begin(), out.end(), [](const Volta& a, const Volta& b) {
        if (a.Count != b.Count) return a.Count > b.Count;
        return a.Last > b.Last;
    });
    return out;
}

bool killRecusado(std::string_view name) {
    if (name.empty() || processosProtegidos().contains(lowerText(name))) return true;
    // "/im" takes wildcards: "*" would end every process, and "/t" their children too.
    return name.find_first_of("\\/\"*?") != std::string_view::npos;
}

std::string limparNomeCpu(std::string_view raw) {
    std::string out;
    bool space = false;
    for (const char c : trimSpace(raw)) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

ojson MonitorApi::resumo() {
    const bool idle = sources_.vigia.acelerar();
    sources_.sensors.ligarSensores();
    if (idle) {
        // A fresh 400 ms interval, so the first reply already has CPU figures.
        sources_.vigia.amostra(true);
        sources_.clock.sleepMs(kPausaMs);
        sources_.vigia.amostra(true);
    }
    const auto mem = sources_.sys.memStatus().value_or(winapi::MemStatus{});
    const Picture foto = sources_.vigia.foto();
    const std::vector<TopItem> top = topItems(foto.procs, foto.ownTree, foto.ancestors);
    const std::vector<Volta> voltas = ordenarVoltas(foto.voltas);
    SensorReadings sens = sources_.sensors.copia();
    if (sens.GPUName.empty() && sources_.gpuDoMonitor) sens.GPUName = sources_.gpuDoMonitor();
    const auto discos = sources_.discos ? sources_.discos() : std::vector<DiscoInfo>{};

    ojson o;
    o["cpu"] = umaCasa(foto.cpuTotal);
    o["cpuName"] = sources_.cpuName;
    o["ramTotal"] = mem.TotalPhys;
    o["ramFree"] = mem.AvailPhys;
    o["ramLoad"] = mem.MemoryLoad;
    o["sens"] = toJson(sens);
    o["discos"] = discos.empty() ? ojson(nullptr) : listOrEmpty(discos);
    o["uptime"] = static_cast<std::int64_t>(sources_.procs.uptimeMs() / 1000);
    o["procs"] = foto.procs.size();
    o["top"] = listOrEmpty(top);
    o["voltas"] = voltas.empty() ? ojson(nullptr) : listOrEmpty(voltas);
    o["agora"] = sources_.clock.nowUnix();
    return o;
}

ojson MonitorApi::count() {
    return ojson{{"n", sources_.vigia.contarVoltas()}};
}

ojson MonitorApi::why(std::string_view name, std::string_view path) {
    return ojson{{"causas", listOrEmpty(sources_.causas.porQueVolta(name, path))}};
}

ojson MonitorApi::kill(std::string_view name) {
    if (killRecusado(name)) return ojson{{"ok", false}, {"error", kKillRecusado}};
    // "/im" ends every process of the name: never this program, what it started, or what
    // started it.
    const Picture foto = sources_.vigia.foto();
    for (const auto& p : foto.procs)
        if ((foto.ownTree.contains(p.PID) || foto.ancestors.contains(p.PID)) &&
            equalsNoCase(p.Name, name))
            return ojson{{"ok", false}, {"error", kKillRecusado}};
    sources_.vigia.marcarFechado(name);
    const Status r = rodarComSaida(
        sources_.runner,
        run::hidden("taskkill.exe", {"/f", "/t", "/im", std::string(name)}, Causes::kFerramenta));
    if (r) return ojson{{"ok", true}};
    // The tool's own words (in the language of the PC, or Wine's English usage text) stay
    // behind "Detalhes"; the player reads what could not be done.
    return ojson{{"ok", false},
                 {"error",
                  "o Windows não deixou fechar o programa (ele pode já ter fechado, ou "
                  "ser protegido)"},
                 {"detalhe", r.error().message}};
}

ojson MonitorApi::block(const Causa& cause, std::string_view prog) {
    // The program is one the sampler knows (one that came back, or one that is open), and its
    // path is the one the sampler found, as "why" was asked with.
    const Picture foto = sources_.vigia.foto();
    std::optional<std::pair<std::string, std::string>> program;
    if (const auto it = foto.voltas.find(lowerText(prog)); it != foto.voltas.end())
        program.emplace(it->second.Name, it->second.Path);
    for (const auto& p : foto.procs)
        if (!program && !prog.empty() && equalsNoCase(p.Name, prog))
            program.emplace(p.Name, p.Path);
    if (!program) return ojson{{"ok", false}, {"error", kProgramaDesconhecido}};
    const Status r = sources_.causas.desligarCausa(program->first, program->second, cause);
    if (r && sources_.invalidateStatus) sources_.invalidateStatus();
    return okReply(r);
}

ojson MonitorApi::blocked() {
    return ojson{{"items", listOrEmpty(sources_.causas.bloqueados())}};
}

ojson MonitorApi::unblock(std::string_view i, std::string_view prog) {
    const Status r = sources_.causas.religarBloqueio(indice(i), prog);
    if (r && sources_.invalidateStatus) sources_.invalidateStatus();
    return okReply(r);
}

ojson MonitorApi::clear(std::string_view name) {
    sources_.vigia.esquecer(name);
    return ojson{{"ok", true}};
}

void MonitorApi::registrar(server::Routes& routes) {
    using server::Request;
    using server::Response;
    routes.add("/api/monitor",
               [this](const Request&, Response& res) { server::writeJSON(res, resumo()); });
    routes.add("/api/monitor/count",
               [this](const Request&, Response& res) { server::writeJSON(res, count()); });
    routes.add("/api/monitor/why", [this](const Request& req, Response& res) {
        server::writeJSON(res, why(req.param("name"), req.param("path")));
    });
    routes.add("/api/monitor/kill", [this](const Request& req, Response& res) {
        server::writeJSON(res, kill(req.param("name")));
    });
    routes.add("/api/monitor/block", [this](const Request& req, Response& res) {
        Causa c;
        c.Tipo = req.param("tipo");
        c.ID = req.param("id");
        c.Loc = req.param("loc");
        c.Nome = req.param("nome");
        server::writeJSON(res, block(c, req.param("prog")));
    });
    routes.add("/api/monitor/blocked",
               [this](const Request&, Response& res) { server::writeJSON(res, blocked()); });
    routes.add("/api/monitor/unblock", [this](const Request& req, Response& res) {
        server::writeJSON(res, unblock(req.param("i"), req.param("prog")));
    });
    routes.add("/api/monitor/clear", [this](const Request& req, Response& res) {
        server::writeJSON(res, clear(req.param("name")));
    });
}

}  // namespace raz::monitor
