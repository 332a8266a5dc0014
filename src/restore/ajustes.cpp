#include "restore/ajustes.hpp"

#include <algorithm>

#include "actions/verdict.hpp"
#include "actions/widgets.hpp"
#include "core/utf.hpp"
#include "restore/snapshot.hpp"

namespace raz::restore {
namespace {

const char* riskText(actions::Risk r) {
    switch (r) {
        case actions::Risk::Medio:
            return "medio";
        case actions::Risk::Alto:
            return "alto";
        case actions::Risk::Baixo:
            break;
    }
    return "baixo";
}

std::uint32_t dwordOf(std::string_view data) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4 && i < data.size(); ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    return v;
}

// The values a .reg file names, in the file's order, for the side of the tweak; the widgets
// from the program's own table; anything else from the declared list.
std::vector<Change> changesOf(std::string_view script, std::string_view declared,
                              std::string_view key, bool applying, winapi::Registry& reg,
                              const ReadShipped& shipped) {
    if (script.ends_with(".reg")) {
        auto file = shipped(script);
        if (file) return changesOfRegFile(*file, reg);
        return {{"Arquivo " + std::string(script), "não pôde ser lido", file.error().message, ""}};
    }
    if (key == "widgets") {
        std::vector<Change> out;
        for (const auto& item : actions::kWidgetItems)
            out.push_back({std::string(rootName(item.root)) + "\\" + item.key, item.value,
                           applying ? std::to_string(item.off) : "(apagado)",
                           valueText(reg.query(item.root, item.key, item.value))});
        return out;
    }
    return declaredChanges(declared);
}

server::ordered_json changesJson(const std::vector<Change>& changes) {
    server::ordered_json out = server::ordered_json::array();
    for (const auto& c : changes)
        out.push_back({{"onde", c.onde}, {"nome", c.nome}, {"valor", c.valor}, {"agora", c.agora}});
    return out;
}

}  // namespace

std::string valueText(const std::optional<winapi::RegValue>& v) {
    if (!v) return "(não existe)";
    switch (v->type) {
        case winapi::kRegDword:
            return std::to_string(dwordOf(v->data));
        case winapi::kRegSz:
        case winapi::kRegExpandSz:
            return "\"" + fromUtf16leUntilZero(v->data) + "\"";
        default:
            return "(" + std::to_string(v->data.size()) + " bytes)";
    }
}

std::vector<Change> changesOfRegFile(const RegFile& file, winapi::Registry& reg) {
    std::vector<Change> out;
    for (const auto& k : file.keys)
        if (k.remove)
            out.push_back({std::string(rootName(k.root)) + "\\" + k.path, "(a chave inteira)",
                           "(apagada)", ""});
    for (const auto& v : file.values) {
        const std::string now = valueText(reg.query(v.root, v.key, v.name));
        const std::string wants =
            v.remove ? "(apagado)" : valueText(winapi::RegValue{v.type, v.data});
        out.push_back({std::string(rootName(v.root)) + "\\" + v.key,
                       v.name.empty() ? "(Padrão)" : v.name, wants, now});
    }
    return out;
}

std::vector<Change> declaredChanges(std::string_view list) {
    std::vector<Change> out;
    while (!list.empty()) {
        const auto end = list.find('\n');
        const std::string_view line = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        const auto a = line.find('|'), b = line.find('|', a + 1);
        if (a == std::string_view::npos || b == std::string_view::npos) continue;
        // The technical names are for the test that reads the script, not for the player.
        out.push_back(
            {"", std::string(line.substr(0, a)), std::string(line.substr(a + 1, b - a - 1)), ""});
    }
    return out;
}

server::ordered_json ajustesJson(winapi::Registry& reg, const ReadShipped& shipped,
                                 const Kept& kept) {
    auto has = [](const std::vector<std::string>& keys, std::string_view key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    server::ordered_json grupos = server::ordered_json::array();
    for (const auto& g : actions::kGroups) grupos.push_back({{"id", g.id}, {"titulo", g.title}});
    server::ordered_json ajustes = server::ordered_json::array();
    for (const auto& t : actions::kTweaks) {
        const auto at = kept.record.find(std::string(t.key));
        server::ordered_json item = {
            {"key", t.key},
            {"grupo", t.group},
            {"aplicar", t.apply},
            {"desfazer", t.undo},
            {"status", t.status},
            {"confere", actions::checkedByStatus(t)},
            {"titulo", t.title},
            {"efeito", t.desc},
            {"risco", riskText(t.risk)},
            {"notaRisco", t.riskNote},
            {"reinicia", t.restart},
            {"muda",
             changesJson(changesOf(t.applyScript, t.applyChanges, t.key, true, reg, shipped))},
            {"volta",
             changesJson(changesOf(t.undoScript, t.undoChanges, t.key, false, reg, shipped))},
            {"aplicadoEm", at == kept.record.end() ? 0 : at->second},
            {"aplicadoAqui", has(kept.appliedHere, t.key)},
            {"antes", has(kept.saved, t.key)},
        };
        if (!t.ask.title.empty())
            item["pergunta"] = {
                {"titulo", t.ask.title}, {"texto", t.ask.body}, {"aceitar", t.ask.accept}};
        ajustes.push_back(std::move(item));
    }
    return {{"grupos", std::move(grupos)}, {"ajustes", std::move(ajustes)}};
}

}  // namespace raz::restore
