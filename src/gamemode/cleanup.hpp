// Emptying the shader caches: the folders the graphics drivers and DirectX fill, and CS2's own
// cache in every Steam library. The program runs elevated and these folders are the user's:
// nothing here follows a link or junction, and no folder is built on a missing variable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "gamemode/machine.hpp"

namespace raz::gamemode {

// How far a cache walk goes: a driver's cache holds thousands of files, never a million.
inline constexpr winapi::TreeLimits kCacheLimits{64, 250'000};

// The bytes of the files under a folder, links neither followed nor counted; what cannot be
// read is skipped, a missing folder gives 0.
std::int64_t dirSize(winapi::FileOps& files, const std::string& folder);
// Deletes everything inside a folder (which stays) and returns the bytes freed. A folder that
// cannot be listed frees 0; a file that cannot be deleted stays and is not counted.
std::int64_t clearDir(winapi::FileOps& files, const std::string& folder);

// A cache folder: a base folder of the user's, and the path below it.
struct CacheDir {
    std::string base;
    std::string rel;
    std::string path() const;
};
// The ten shader-cache folders in order, built on "LOCALAPPDATA" and on "USERPROFILE" joined
// with "AppData\LocalLow". Those whose variable is empty are left out.
std::vector<CacheDir> shaderCaches(winapi::System& sys);
std::vector<std::string> shaderDirs(winapi::System& sys);
// clearDir of a cache folder, unless the folder or a folder between its base and it is a link
// or junction (a cache moved to another drive keeps its files): then 0.
std::int64_t clearCache(winapi::FileOps& files, const CacheDir& dir);

// Steps "shader_cache" and "cs2_shader".
Status limparShaders(const GameModeDeps& m, const Emitter& emit);
Status limparShaderCS2(const GameModeDeps& m, const Emitter& emit);

}  // namespace raz::gamemode
