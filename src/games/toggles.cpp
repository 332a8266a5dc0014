#include "games/toggles.hpp"

#include <vector>

#include "core/text.hpp"

namespace raz::games {
namespace {

using winapi::Root;

constexpr std::string_view kIfeo =
    R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\)";
constexpr std::string_view kGpuKey = R"(Software\Microsoft\DirectX\UserGpuPreferences)";
constexpr std::string_view kLayersKey =
    R"(Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers)";

std::string perfOptions(std::string_view exe) {
    return std::string(kIfeo) + std::string(exe) + R"(\PerfOptions)";
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string readText(winapi::Registry& reg, Root root, std::string_view key,
                     std::string_view name) {
    return winapi::regString(reg, root, key, name).value_or("");
}

void discard(std::string_view, std::string_view) {}

}  // namespace

std::string layersWith(std::string_view current, bool on) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    auto sep = [](char c) { return c == '~' || isAsciiSpace(c); };
    while (i < current.size()) {
        while (i < current.size() && sep(current[i])) ++i;
        const std::size_t b = i;
        while (i < current.size() && !sep(current[i])) ++i;
        if (i > b && !equalsNoCase(current.substr(b, i - b), kFsoFlag))
            words.push_back(current.substr(b, i - b));
    }
    if (on) words.push_back(kFsoFlag);
    if (words.empty()) return {};
    std::string out = "~";
    for (auto w : words) {
        out += ' ';
        out += w;
    }
    return out;
}

bool Toggles::prioOn(std::string_view exe) {
    return winapi::regDword(reg_, Root::LocalMachine, perfOptions(exe), "CpuPriorityClass") == 3u;
}

bool Toggles::gpuOn(std::string_view path) {
    return readText(reg_, Root::CurrentUser, kGpuKey, path).find("GpuPreference=2") !=
           std::string::npos;
}

bool Toggles::layersHas(std::string_view path) {
    return upper(readText(reg_, Root::CurrentUser, kLayersKey, path)).find(kFsoFlag) !=
           std::string::npos;
}

Status Toggles::gameToggle(std::string_view id, std::string_view setting, bool on,
                           const run::Emitter& emit) {
    const Game* game = gameByID(id);
    if (!game) return fail("jogo desconhecido");
    if (setting == "prio") {
        for (const auto& exe : game->exes) {
            const Status r = on ? winapi::regSetDword(reg_, Root::LocalMachine, perfOptions(exe),
                                                      "CpuPriorityClass", 3)
                                : reg_.delKey(Root::LocalMachine, perfOptions(exe));
            if (!r) return r;
        }
        if (on) {
            std::string names;
            for (const auto& exe : game->exes) names += (names.empty() ? "" : ", ") + exe;
            emit("ok", "[OK] Prioridade alta de processador aplicada (" + names + ")");
        } else {
            emit("ok", "[OK] Prioridade de processador voltou ao normal");
        }
        return {};
    }
    if (setting != "gpu" && setting != "fso") return fail("ajuste desconhecido");
    const auto paths = discovery_.gamePaths();
    const auto it = paths->find(game->id);
    if (it == paths->end() || game->noExePath) return fail("jogo nao foi encontrado neste PC");
    const std::string& path = it->second;
    if (setting == "fso") {
        const std::string next =
            layersWith(readText(reg_, Root::CurrentUser, kLayersKey, path), on);
        if (!next.empty()) {
            if (auto r = winapi::regSetString(reg_, Root::CurrentUser, kLayersKey, path, next); !r)
                return r;
        } else if (auto r = reg_.delValue(Root::CurrentUser, kLayersKey, path); !r) {
            return r;
        }
        emit("ok", on ? "[OK] Otimizações de tela cheia desligadas para o jogo"
                      : "[OK] Otimizações de tela cheia voltaram ao padrão");
        return {};
    }
    if (on) {
        if (auto r =
                winapi::regSetString(reg_, Root::CurrentUser, kGpuKey, path, "GpuPreference=2;");
            !r)
            return r;
        emit("ok", "[OK] O jogo vai usar a placa de vídeo dedicada");
    } else {
        if (auto r = reg_.delValue(Root::CurrentUser, kGpuKey, path); !r) return r;
        emit("ok", "[OK] Escolha da placa de vídeo voltou para o automático");
    }
    return {};
}

Status Toggles::desfazerJogos(const run::Emitter& emit) {
    int falhas = 0;
    // Each setting that could not be undone is said, with the reason; the rest goes on.
    auto conta = [&](const Status& r, const Game& game, std::string_view what) {
        if (r) return;
        ++falhas;
        emit("err", game.name + ": não foi possível desfazer " + std::string(what) + ": " +
                        r.error().message);
    };
    const auto paths = discovery_.gamePaths();
    for (const auto& game : gameTable()) {
        if (auto it = paths->find(game.id); it != paths->end() && !game.noExePath) {
            if (gpuOn(it->second))
                conta(reg_.delValue(Root::CurrentUser, kGpuKey, it->second), game,
                      "a placa de vídeo dedicada");
            if (layersHas(it->second))
                conta(gameToggle(game.id, "fso", false, discard), game,
                      "a otimização de tela cheia");
        }
        if (gfxPreset(game.id) && !gfx_.gfxBackups(game).empty())
            conta(gfx_.gfxRestore(game.id, discard), game, "os gráficos leves");
        for (const auto& exe : game.exes)
            if (prioOn(exe))
                conta(reg_.delKey(Root::LocalMachine, perfOptions(exe)), game,
                      "a prioridade de processador (" + exe + ")");
    }
    if (falhas > 0)
        return fail(falhas == 1
                        ? std::string("1 ajuste de jogos não pôde ser desfeito")
                        : std::to_string(falhas) + " ajustes de jogos não puderam ser desfeitos");
    emit("ok", "[OK] Ajustes de cada jogo desfeitos");
    return {};
}

}  // namespace raz::games
