#include "games/presets.hpp"

#include <map>

#include "games/glob.hpp"

namespace raz::games {
namespace {

// A folder an environment variable names, joined with rel; nothing when the variable is unset
// or not a full path, so a path is never resolved against the current folder.
std::vector<std::string> underVariable(Discovery& d, const char* variable, std::string_view rel) {
    const std::string base = cleanPath(d.env(variable));
    if (!plainFullPath(base)) return {};
    return d.globExisting({joinClean({base, rel})});
}

std::vector<std::string> cs2(Discovery& d) {
    return d.steamUserdata("730", R"(local\cfg\cs2_video.txt)");
}
std::vector<std::string> valorant(Discovery& d) {
    return underVariable(d, "LOCALAPPDATA",
                         R"(VALORANT\Saved\Config\*\Windows\GameUserSettings.ini)");
}
std::vector<std::string> fortnite(Discovery& d) {
    return underVariable(d, "LOCALAPPDATA",
                         R"(FortniteGame\Saved\Config\WindowsClient\GameUserSettings.ini)");
}
std::vector<std::string> pubg(Discovery& d) {
    return underVariable(d, "LOCALAPPDATA",
                         R"(TslGame\Saved\Config\WindowsNoEditor\GameUserSettings.ini)");
}
std::vector<std::string> apex(Discovery& d) {
    std::vector<std::string> patterns;
    for (const auto& folder : d.savedGames())
        patterns.push_back(joinClean({folder, R"(Respawn\Apex\local\videoconfig.txt)"}));
    return d.globExisting(patterns);
}
std::vector<std::string> r6(Discovery& d) {
    return d.inDocs(R"(My Games\Rainbow Six - Siege\*\GameSettings.ini)");
}
std::vector<std::string> rivals(Discovery& d) {
    return underVariable(d, "LOCALAPPDATA", R"(Marvel\Saved\Config\*\GameUserSettings.ini)");
}
std::vector<std::string> dota2(Discovery& d) {
    return d.steamUserdata("570", R"(remote\cfg\video.txt)");
}
std::vector<std::string> rl(Discovery& d) {
    return d.inDocs(R"(My Games\Rocket League\TAGame\Config\TASystemSettings.ini)");
}
// Both files, in this order; the same file is not expected in both lists.
std::vector<std::string> gtav(Discovery& d) {
    auto out = d.inDocs(R"(Rockstar Games\GTA V\settings.xml)");
    for (auto& p : d.inDocs(R"(Rockstar Games\GTA V\gta5_settings.xml)"))
        out.push_back(std::move(p));
    return out;
}
std::vector<std::string> minecraft(Discovery& d) {
    return underVariable(d, "APPDATA", R"(.minecraft\options.txt)");
}

const PresetValues kCs2 = {
    {"setting.cpu_level", "0"},
    {"setting.gpu_level", "0"},
    {"setting.shadow_quality", "0"},
    {"setting.csm_quality_level", "0"},
    {"setting.shader_quality", "0"},
    {"setting.particle_quality", "0"},
    {"setting.boost_player_contrast", "1"},
};
const PresetValues kValorant = {
    {"materialquality", "0"},    {"texturequality", "0"}, {"detailquality", "0"},
    {"uiquality", "1"},          {"bloom", "0"},          {"distortion", "0"},
    {"firstpersonshadows", "0"}, {"vignette", "0"},       {"enablevsync", "0"},
};
// Fortnite, PUBG and Marvel Rivals (Unreal's scalability groups).
const PresetValues kUnreal = {
    {"sg.shadowquality", "0"},  {"sg.postprocessquality", "1"},
    {"sg.effectsquality", "1"}, {"sg.foliagequality", "1"},
    {"sg.shadingquality", "1"}, {"sg.viewdistancequality", "2"},
    {"sg.texturequality", "2"}, {"sg.antialiasingquality", "1"},
    {"busevsync", "False"},     {"busedynamicresolution", "False"},
};
const PresetValues kLol = {
    {"shadowquality", "0"},    {"environmentquality", "1"}, {"effectquality", "1"},
    {"characterquality", "1"}, {"waterdetail", "0"},        {"shadowsenabled", "0"},
};
const PresetValues kApex = {
    {"setting.shadow_detail", "0"},
    {"setting.model_detail", "0"},
    {"setting.effects_detail", "0"},
    {"setting.impacts_decals", "0"},
    {"setting.ragdolls", "0"},
    {"setting.volumetric_lighting", "0"},
    {"setting.dynamic_spot_shadows", "0"},
    {"setting.ssao_enabled", "0"},
};
const PresetValues kR6 = {
    {"shadowquality", "0"}, {"reflectionquality", "0"}, {"ambientocclusion", "0"},
    {"lensflares", "0"},    {"zoomindof", "0"},         {"lineardepthoffield", "0"},
};
const PresetValues kDota2 = {
    {"setting.cpu_level", "0"}, {"setting.gpu_level", "0"},       {"setting.gpu_mem_level", "0"},
    {"setting.shadows", "0"},   {"setting.particle_detail", "0"}, {"setting.mat_vsync", "0"},
};
const PresetValues kRl = {
    {"dynamicshadows", "False"}, {"motionblur", "False"},       {"ambientocclusion", "False"},
    {"bloom", "False"},          {"depthoffield", "False"},     {"lensflares", "False"},
    {"weathereffects", "False"}, {"transparencysort", "False"},
};
const PresetValues kGtav = {
    {"tessellation", "0"},
    {"shadowquality", "0"},
    {"reflectionquality", "0"},
    {"reflectionmsaa", "0"},
    {"ssao", "0"},
    {"anisotropicfiltering", "0"},
    {"msaa", "0"},
    {"msaafragments", "0"},
    {"msaaquality", "0"},
    {"texturequality", "0"},
    {"particlequality", "0"},
    {"waterquality", "0"},
    {"grassquality", "0"},
    {"shaderquality", "0"},
    {"shadow_softshadows", "0"},
    {"ultrashadows_enabled", "false"},
    {"shadow_particleshadows", "false"},
    {"shadow_longshadows", "false"},
    {"shadow_distance", "0.000000"},
    {"postfx", "0"},
    {"dof", "false"},
    {"motionblurstrength", "0.000000"},
    {"fxaa_enabled", "false"},
    {"txaa_enabled", "false"},
    {"lighting_fogvolumes", "false"},
    {"hdstreaminginflight", "false"},
};
const PresetValues kMinecraft = {
    {"renderdistance", "8"}, {"graphicsmode", "0"},     {"fancygraphics", "false"},
    {"particles", "2"},      {"renderclouds", "false"}, {"entityshadows", "false"},
    {"ao", "false"},         {"biomeblendradius", "0"},
};

const std::map<std::string, GfxPreset, std::less<>>& presets() {
    static const std::map<std::string, GfxPreset, std::less<>> table = {
        {"cs2", {LineKind::Kv, cs2, kCs2}},
        {"valorant", {LineKind::Eq, valorant, kValorant}},
        {"fortnite", {LineKind::Eq, fortnite, kUnreal}},
        {"pubg", {LineKind::Eq, pubg, kUnreal}},
        {"lol", {LineKind::Eq, lolConfigs, kLol}},
        {"apex", {LineKind::Kv, apex, kApex}},
        {"r6", {LineKind::Eq, r6, kR6}},
        {"rivals", {LineKind::Eq, rivals, kUnreal}},
        {"dota2", {LineKind::Kv, dota2, kDota2}},
        {"rl", {LineKind::Eq, rl, kRl}},
        {"gtav", {LineKind::Xml, gtav, kGtav}},
        {"minecraft", {LineKind::Colon, minecraft, kMinecraft}},
    };
    return table;
}

std::string fileName(std::string_view path) {
    const auto cut = path.find_last_of('\\');
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

constexpr std::string_view kNoPreset = "este jogo não tem ajuste de gráficos";

}  // namespace

const GfxPreset* gfxPreset(std::string_view id) {
    const auto& table = presets();
    auto it = table.find(id);
    return it == table.end() ? nullptr : &it->second;
}

std::vector<std::string> lolConfigs(Discovery& d) {
    std::vector<std::string> candidates;
    for (const auto& root : *d.cachedRoots()) {
        const std::string lol = joinClean({root, R"(Riot Games\League of Legends)"});
        if (!d.exists(joinClean({lol, R"(Game\League of Legends.exe)"}))) continue;
        candidates.push_back(joinClean({lol, R"(Config\game.cfg)"}));
        candidates.push_back(joinClean({lol, R"(Game\Config\game.cfg)"}));
    }
    return d.globExisting(candidates);
}

std::vector<std::string> Graphics::locate(const Game& game) {
    const GfxPreset* preset = gfxPreset(game.id);
    return preset ? preset->locate(d_) : std::vector<std::string>{};
}

std::vector<std::string> Graphics::gfxBackups(const Game& game) {
    return withBackup(locate(game));
}

std::vector<std::string> Graphics::withBackup(std::vector<std::string> files) {
    std::vector<std::string> out;
    for (auto& f : files)
        if (exists(f + std::string(kBackupSuffix))) out.push_back(std::move(f));
    return out;
}

bool Graphics::backupUsable(const std::string& file) {
    const std::string backup = file + std::string(kBackupSuffix);
    const auto entry = fs_.status(backup);
    return entry && !entry->directory && !entry->reparsePoint &&
           fs_.readFile(backup, kMaxConfigBytes).has_value();
}

Status Graphics::gfxApply(std::string_view id, const run::Emitter& emit) {
    const Game* game = gameByID(id);
    const GfxPreset* preset = game ? gfxPreset(game->id) : nullptr;
    if (!preset) return fail(std::string(kNoPreset));
    if (gameRunning(*game, running_()))
        return fail("feche o jogo antes de aplicar, senão ele pode regravar o arquivo ao sair");
    const auto files = preset->locate(d_);
    if (files.empty())
        return fail(
            "arquivo de configuração não encontrado. Abra o jogo uma vez, feche e tente de novo");
    // A backup already there must be one we can put back: a folder, a link or an unreadable
    // entry in its place would let the rewrite go ahead with no copy of the original.
    for (const auto& f : files)
        if (exists(f + std::string(kBackupSuffix)) && !backupUsable(f))
            return fail(
                "o backup " + fileName(f) + std::string(kBackupSuffix) +
                " não é um arquivo que dê para restaurar. Nada foi alterado; mova ou apague "
                "esse item e tente de novo");
    for (const auto& f : files) {
        auto text = fs_.readFile(f, kMaxConfigBytes);
        if (!text) return text.error();
        const Rewritten rw = rewriteConfig(*text, preset->kind, preset->values);
        // The backup is whole on disk before the file is touched, and never overwritten: it
        // keeps the file as it was before the first application.
        const std::string backup = f + std::string(kBackupSuffix);
        if (!exists(backup)) {
            if (auto r = writes_.writeWhole(backup, *text, false); !r)
                return fail("não consegui salvar o backup: " + r.error().message);
        }
        if (rw.changed > 0) {
            (void)writes_.clearReadOnly(f);  // a file that stays read-only fails the write
            if (auto r = writes_.writeWhole(f, rw.text, true); !r) return r;
        }
        emit("out", fileName(f) + ": " + std::to_string(rw.changed) + " ajuste(s) alterado(s)");
    }
    emit("ok",
         "[OK] Gráficos para desempenho aplicados. Backup salvo (.orvbak). A resolução não foi "
         "alterada.");
    return {};
}

Status Graphics::gfxRestore(std::string_view id, const run::Emitter& emit) {
    const Game* game = gameByID(id);
    if (!game || !gfxPreset(game->id)) return fail(std::string(kNoPreset));
    if (gameRunning(*game, running_())) return fail("feche o jogo antes de restaurar");
    const auto files = gfxBackups(*game);
    if (files.empty()) {
        emit("out", "Nada para restaurar: não há backup do DAZ para este jogo.");
        return {};
    }
    for (const auto& f : files) {
        const std::string backup = f + std::string(kBackupSuffix);
        auto bytes = fs_.readFile(backup, kMaxConfigBytes);
        if (!bytes) return bytes.error();
        (void)writes_.clearReadOnly(f);
        if (auto r = writes_.writeWhole(f, *bytes, true); !r) return r;
        (void)writes_.removeFile(backup);
    }
    emit("ok", "[OK] Configuração original do jogo restaurada");
    return {};
}

}  // namespace raz::games
