#include "gamemode/cleanup.hpp"

#include <algorithm>
#include <array>

#include "core/paths.hpp"

namespace raz::gamemode {
namespace {

enum class Base { Local, LocalLow };

struct ShaderCache {
    Base base;
    const char* rel;
};

constexpr std::array<ShaderCache, 10> kShaderCaches = {{
    {Base::Local, "D3DSCache"},
    {Base::Local, "NVIDIA\\DXCache"},
    {Base::Local, "NVIDIA\\GLCache"},
    {Base::LocalLow, "NVIDIA\\PerDriverVersion\\DXCache"},
    {Base::Local, "AMD\\DxCache"},
    {Base::Local, "AMD\\DxcCache"},
    {Base::Local, "AMD\\GLCache"},
    {Base::Local, "AMD\\VkCache"},
    {Base::Local, "Intel\\ShaderCache"},
    {Base::LocalLow, "Intel\\ShaderCache"},
}};

std::string mb(std::int64_t bytes) {
    return std::to_string(bytes >> 20);
}

}  // namespace

std::int64_t dirSize(winapi::FileOps& files, const std::string& folder) {
    return winapi::treeBytes(files, folder, kCacheLimits);
}

std::int64_t clearDir(winapi::FileOps& files, const std::string& folder) {
    const std::int64_t before = dirSize(files, folder);
    // What could not be deleted stays, and is measured again below.
    (void)winapi::emptyFolder(files, folder, kCacheLimits);
    if (before == 0) return 0;
    // Files written meanwhile (a game filling its cache) never make the figure negative.
    return std::max<std::int64_t>(0, before - dirSize(files, folder));
}

std::string CacheDir::path() const {
    return joinPath(base, rel);
}

std::vector<CacheDir> shaderCaches(winapi::System& sys) {
    const std::string local = sys.env("LOCALAPPDATA");
    const std::string profile = sys.env("USERPROFILE");
    const std::string localLow = profile.empty() ? "" : joinPath(profile, "AppData\\LocalLow");
    std::vector<CacheDir> out;
    for (const auto& c : kShaderCaches) {
        const std::string& base = c.base == Base::Local ? local : localLow;
        // Joined to nothing, the path would name a folder under whatever the current one is.
        if (!base.empty()) out.push_back({base, c.rel});
    }
    return out;
}

std::vector<std::string> shaderDirs(winapi::System& sys) {
    std::vector<std::string> out;
    for (const auto& c : shaderCaches(sys)) out.push_back(c.path());
    return out;
}

std::int64_t clearCache(winapi::FileOps& files, const CacheDir& dir) {
    std::string at = dir.base;
    std::size_t from = 0;
    while (from <= dir.rel.size()) {
        std::size_t cut = dir.rel.find('\\', from);
        if (cut == std::string::npos) cut = dir.rel.size();
        at = joinPath(at, dir.rel.substr(from, cut - from));
        auto e = files.entry(at);
        if (!e || !*e) return 0;           // unreadable or missing: nothing to free
        if ((*e)->reparsePoint) return 0;  // moved elsewhere by its owner: left alone
        from = cut + 1;
    }
    return clearDir(files, at);
}

Status limparShaders(const GameModeDeps& m, const Emitter& emit) {
    std::int64_t freed = 0;
    for (const auto& c : shaderCaches(m.sys)) freed += clearCache(m.files, c);
    emit("ok", "[OK] Cache de shaders limpo: " + mb(freed) + " MB liberados");
    emit("out",
         "As primeiras partidas podem travar um pouco enquanto o cache é refeito. É normal.");
    return {};
}

Status limparShaderCS2(const GameModeDeps& m, const Emitter& emit) {
    if (m.openPrograms().contains("steam.exe"))
        return fail("feche a Steam antes de limpar o cache do CS2");
    std::int64_t freed = 0;
    for (const auto& library : m.steamLibraries())
        if (!library.empty())
            freed += clearCache(m.files, {library, "steamapps\\shadercache\\730"});
    emit("ok", "[OK] Cache de shaders do CS2 limpo: " + mb(freed) + " MB liberados");
    return {};
}

}  // namespace raz::gamemode
