#include "measure/store.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/kept_list.hpp"
#include "winapi/files.hpp"

namespace raz::measure {

namespace {

using nlohmann::json;
using server::ordered_json;

// Every figure once: its group and name in the JSON, and where it lives in a measurement.
struct FigureField {
    const char* group;
    const char* name;
    const Figure* (*at)(const Measurement&);
};
constexpr FigureField kFields[] = {
    {"timer", "p50", [](const Measurement& m) { return &m.timer.p50; }},
    {"timer", "p99", [](const Measurement& m) { return &m.timer.p99; }},
    {"timer", "max", [](const Measurement& m) { return &m.timer.max; }},
    {"cpu", "med", [](const Measurement& m) { return &m.cpu.med; }},
    {"cpu", "spread", [](const Measurement& m) { return &m.cpu.spread; }},
    {"disco", "p50",
     [](const Measurement& m) -> const Figure* { return m.disco ? &m.disco->p50 : nullptr; }},
    {"disco", "p99",
     [](const Measurement& m) -> const Figure* { return m.disco ? &m.disco->p99 : nullptr; }},
};

// No figure of this program comes near a thousand seconds.
constexpr double kMaxFigure = 1e9;
constexpr std::int64_t kMaxTime = 100'000'000'000;

std::optional<double> number(const json& j, double high) {
    if (!j.is_number()) return std::nullopt;
    const double v = j.get<double>();
    if (!std::isfinite(v) || v < 0 || v > high) return std::nullopt;
    return v;
}

bool validKey(const json& j) {
    if (!j.is_string()) return false;
    const auto& s = j.get_ref<const std::string&>();
    return !s.empty() && s.size() <= kMaxKeyBytes && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::optional<Measurement> parseOne(const json& j) {
    if (!j.is_object()) return std::nullopt;
    Measurement m;
    const auto quando = j.find("quando");
    if (quando == j.end() || !quando->is_number_integer()) return std::nullopt;
    m.quando = quando->get<std::int64_t>();
    if (m.quando <= 0 || m.quando > kMaxTime) return std::nullopt;
    const auto ajustes = j.find("ajustes");
    if (ajustes == j.end() || !ajustes->is_array() || ajustes->size() > kMaxAjustes)
        return std::nullopt;
    for (const auto& k : *ajustes) {
        if (!validKey(k)) return std::nullopt;
        m.ajustes.push_back(k.get<std::string>());
    }
    const auto carga = j.find("carga");
    if (carga == j.end()) return std::nullopt;
    const auto load = number(*carga, 100);
    if (!load) return std::nullopt;
    m.carga = *load;
    if (j.contains("disco")) m.disco.emplace();
    const auto ruido = j.find("ruido");
    if (ruido == j.end() || !ruido->is_object()) return std::nullopt;
    for (const auto& f : kFields) {
        // m is this function's own: the field is written through the table's reader.
        auto* fig = const_cast<Figure*>(f.at(m));
        if (!fig) continue;
        const auto group = j.find(f.group);
        const auto noiseGroup = ruido->find(f.group);
        if (group == j.end() || !group->is_object() || noiseGroup == ruido->end() ||
            !noiseGroup->is_object() || !group->contains(f.name) || !noiseGroup->contains(f.name))
            return std::nullopt;
        const auto value = number(group->at(f.name), kMaxFigure);
        const auto noise = number(noiseGroup->at(f.name), kMaxFigure);
        if (!value || !noise) return std::nullopt;
        *fig = {*value, *noise};
    }
    return m;
}

}  // namespace

ordered_json toJson(const Measurement& m) {
    ordered_json j{{"quando", m.quando}, {"ajustes", m.ajustes}};
    ordered_json noise = ordered_json::object();
    for (const auto& f : kFields) {
        const Figure* fig = f.at(m);
        if (!fig) continue;
        j[f.group][f.name] = fig->value;
        noise[f.group][f.name] = fig->noise;
    }
    j["carga"] = m.carga;
    j["ruido"] = std::move(noise);
    return j;
}

std::string medicoesText(const std::vector<Measurement>& kept) {
    return keptListText("items", kept, [](const Measurement& m) { return toJson(m); });
}

std::vector<Measurement> parseMedicoes(std::string_view text) {
    return parseKeptList<Measurement>(text, "items", kMaxFileBytes, kMaxKept,
                                      [](const json& item) { return parseOne(item); });
}

std::vector<Measurement> withNew(std::vector<Measurement> kept, Measurement m) {
    return withNewKept(std::move(kept), std::move(m), kMaxKept);
}

std::vector<Measurement> readMedicoes(const appdata::AppData& folder) {
    auto text = folder.read(kMedicoesFile, kMaxFileBytes);
    if (!text || !*text) return {};
    return parseMedicoes(**text);
}

Status writeMedicoes(const appdata::AppData& folder, const std::vector<Measurement>& kept) {
    return folder.write(kMedicoesFile, medicoesText(kept));
}

ordered_json comparison(const std::vector<Measurement>& kept) {
    if (kept.size() < 2) return nullptr;
    const Measurement& first = kept.front();
    const Measurement& latest = kept.back();
    const bool busy = first.carga >= kBusyLoad || latest.carga >= kBusyLoad;
    auto minus = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
        std::vector<std::string> out;
        for (const auto& k : a)
            if (std::find(b.begin(), b.end(), k) == b.end()) out.push_back(k);
        return out;
    };
    ordered_json figures = ordered_json::array();
    for (const auto& f : kFields) {
        const Figure* a = f.at(first);
        const Figure* b = f.at(latest);
        if (!a || !b) continue;
        const std::string id = std::string(f.group) + "." + f.name;
        figures.push_back({{"id", id},
                           {"antes", a->value},
                           {"depois", b->value},
                           {"veredito", verdictText(verdictOf(*a, *b, busy, floorShareOf(id)))}});
    }
    return ordered_json{
        {"antes", first.quando},
        {"depois", latest.quando},
        {"ocupado", {{"antes", first.carga >= kBusyLoad}, {"depois", latest.carga >= kBusyLoad}}},
        {"aplicados", minus(latest.ajustes, first.ajustes)},
        {"desfeitos", minus(first.ajustes, latest.ajustes)},
        {"figuras", std::move(figures)}};
}

}  // namespace raz::measure
