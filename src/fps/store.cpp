#include "fps/store.hpp"

#include <algorithm>
#include <cmath>

#include "core/kept_list.hpp"

namespace raz::fps {

namespace {

using nlohmann::json;
using server::ordered_json;

constexpr double kMaxFigure = 1e6;
constexpr std::int64_t kMaxTime = 100'000'000'000;
constexpr std::size_t kMaxName = 64;
constexpr std::size_t kMaxAjustes = 64;
constexpr std::size_t kMaxKeyBytes = 32;

std::optional<double> number(const json& j, const char* key, double high) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v) || v < 0 || v > high) return std::nullopt;
    return v;
}

// A kept true, false or null (not said); false when it is anything else.
bool maybeBool(const json& j, const char* key, std::optional<bool>& out) {
    const auto it = j.find(key);
    if (it == j.end() || !(it->is_null() || it->is_boolean())) return false;
    out.reset();
    if (it->is_boolean()) out = it->get<bool>();
    return true;
}

bool plainText(const std::string& s, std::size_t max, bool keyChars) {
    if (s.empty() || s.size() > max) return false;
    return std::all_of(s.begin(), s.end(), [keyChars](char c) {
        if (keyChars) return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        return static_cast<unsigned char>(c) >= 0x20 && c != '\\' && c != '/' && c != 0x7f;
    });
}

std::optional<Api> apiOf(const json& j) {
    if (!j.is_string()) return std::nullopt;
    for (const Api a : {Api::Dxgi, Api::D3d9})
        if (j.get_ref<const std::string&>() == apiText(a)) return a;
    return std::nullopt;
}

std::optional<Kept> parseOne(const json& j) {
    if (!j.is_object()) return std::nullopt;
    Kept k;
    const auto quando = j.find("quando");
    if (quando == j.end() || !quando->is_number_integer()) return std::nullopt;
    k.quando = quando->get<std::int64_t>();
    if (k.quando <= 0 || k.quando > kMaxTime) return std::nullopt;
    const auto asked = number(j, "pedido", 120), seconds = number(j, "duracao", 1000),
               frames = number(j, "quadros", double(PresentTally::kDefaultFrames)),
               hz = number(j, "hz", 1000), stutters = number(j, "travadas", kMaxFigure);
    if (!asked || std::find(std::begin(kDurations), std::end(kDurations), int(*asked)) ==
                      std::end(kDurations))
        return std::nullopt;
    if (!seconds || !frames || *frames < double(kMinFrames) || !hz || !stutters)
        return std::nullopt;
    k.c.asked = int(*asked);
    k.c.seconds = *seconds;
    k.c.frames = static_cast<std::size_t>(*frames);
    k.hz = int(*hz);
    k.c.figures.stutters = static_cast<std::size_t>(*stutters);
    const auto api = j.find("api");
    if (api == j.end()) return std::nullopt;
    const auto a = apiOf(*api);
    if (!a) return std::nullopt;
    k.c.api = *a;
    const auto processo = j.find("processo");
    if (processo == j.end() || !processo->is_string() ||
        !plainText(processo->get<std::string>(), kMaxName, false))
        return std::nullopt;
    k.processo = processo->get<std::string>();
    for (const auto& [key, field] : {std::pair{"cortada", &k.c.cut}, {"fechou", &k.c.closed}}) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_boolean()) return std::nullopt;
        *field = it->get<bool>();
    }
    if (!maybeBool(j, "modoJogo", k.modoJogo) || !maybeBool(j, "bateria", k.bateria))
        return std::nullopt;
    const auto ajustes = j.find("ajustes");
    if (ajustes == j.end() || !ajustes->is_array() || ajustes->size() > kMaxAjustes)
        return std::nullopt;
    for (const auto& key : *ajustes) {
        if (!key.is_string() || !plainText(key.get<std::string>(), kMaxKeyBytes, true))
            return std::nullopt;
        k.ajustes.push_back(key.get<std::string>());
    }
    const auto figuras = j.find("figuras"), ruido = j.find("ruido");
    if (figuras == j.end() || !figuras->is_object() || ruido == j.end() || !ruido->is_object())
        return std::nullopt;
    for (const auto& rule : kRules) {
        const std::string id(rule.id);
        const auto value = number(*figuras, id.c_str(), kMaxFigure);
        const auto noise = number(*ruido, id.c_str(), kMaxFigure);
        if (!value || !noise) return std::nullopt;
        // k is this function's own: the figure is written through the table's reader.
        const_cast<Figure&>(figureById(k.c.figures, rule.id)) = {*value, *noise};
    }
    const auto serie = j.find("serie");
    if (serie == j.end() || !serie->is_array() || serie->size() > kChartPoints) return std::nullopt;
    for (const auto& v : *serie) {
        if (!v.is_number()) return std::nullopt;
        const double ms = v.get<double>();
        if (!std::isfinite(ms) || ms < 0 || ms > kMaxFigure) return std::nullopt;
        k.c.chart.push_back(ms);
    }
    return k;
}

}  // namespace

ordered_json toJson(const Kept& k) {
    ordered_json figuras = ordered_json::object(), ruido = ordered_json::object();
    for (const auto& rule : kRules) {
        const Figure& f = figureById(k.c.figures, rule.id);
        figuras[std::string(rule.id)] = f.value;
        ruido[std::string(rule.id)] = f.noise;
    }
    auto maybe = [](const std::optional<bool>& b) { return b ? ordered_json(*b) : nullptr; };
    return {{"quando", k.quando},
            {"pedido", k.c.asked},
            {"duracao", k.c.seconds},
            {"quadros", k.c.frames},
            {"api", apiText(k.c.api)},
            {"processo", k.processo},
            {"cortada", k.c.cut},
            {"fechou", k.c.closed},
            {"travadas", k.c.figures.stutters},
            {"figuras", std::move(figuras)},
            {"ruido", std::move(ruido)},
            {"ajustes", k.ajustes},
            {"modoJogo", maybe(k.modoJogo)},
            {"hz", k.hz},
            {"bateria", maybe(k.bateria)},
            {"serie", k.c.chart}};
}

std::string capturasText(const std::vector<Kept>& kept) {
    return keptListText("capturas", kept, [](const Kept& k) { return toJson(k); });
}

std::vector<Kept> parseCapturas(std::string_view text) {
    return parseKeptList<Kept>(text, "capturas", kMaxFileBytes, kMaxKept,
                               [](const json& item) { return parseOne(item); });
}

std::vector<Kept> withNew(std::vector<Kept> kept, Kept k) {
    return withNewKept(std::move(kept), std::move(k), kMaxKept);
}

std::string fileOf(std::string_view jogo) {
    return "fps_" + std::string(jogo) + ".json";
}

std::vector<Kept> readCapturas(const appdata::AppData& folder, std::string_view jogo) {
    auto text = folder.read(fileOf(jogo), kMaxFileBytes);
    if (!text || !*text) return {};
    return parseCapturas(**text);
}

Status writeCapturas(const appdata::AppData& folder, std::string_view jogo,
                     const std::vector<Kept>& kept) {
    return folder.write(fileOf(jogo), capturasText(kept));
}

ordered_json comparison(const std::vector<Kept>& kept, std::size_t antes, std::size_t depois) {
    if (kept.size() < 2 || antes >= kept.size() || depois >= kept.size() || antes == depois)
        return nullptr;
    const Kept& a = kept[antes];
    const Kept& b = kept[depois];
    auto minus = [](const std::vector<std::string>& x, const std::vector<std::string>& y) {
        std::vector<std::string> out;
        for (const auto& key : x)
            if (std::find(y.begin(), y.end(), key) == y.end()) out.push_back(key);
        return out;
    };
    ordered_json figuras = ordered_json::array();
    for (const auto& rule : kRules) {
        const Figure& fa = figureById(a.c.figures, rule.id);
        const Figure& fb = figureById(b.c.figures, rule.id);
        figuras.push_back({{"id", rule.id},
                           {"antes", fa.value},
                           {"depois", fb.value},
                           {"veredito", verdictText(verdictOf(fa, fb, rule))}});
    }
    return ordered_json{{"antes", antes},
                        {"depois", depois},
                        {"aplicados", minus(b.ajustes, a.ajustes)},
                        {"desfeitos", minus(a.ajustes, b.ajustes)},
                        {"figuras", std::move(figuras)}};
}

}  // namespace raz::fps
