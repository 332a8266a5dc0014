// Game discovery over an in-memory PC: one full discovery (every search root, every game's
// paths, the Steam and Epic files), the cached answer, and how many file-system queries one
// discovery makes. Under Windows each query is a system call, so the count is what to watch.
#include <benchmark/benchmark.h>

#include "fakes/fake_clock.hpp"
#include "fakes/fake_files.hpp"
#include "fakes/fake_registry.hpp"
#include "games/discovery.hpp"

namespace {

using namespace raz;

// Two fixed drives with the usual folders, Steam with a second library, three Epic manifests
// and six games installed.
struct Pc {
    fakes::FakeFiles fs;
    fakes::FakeRegistry reg;
    fakes::FakeClock clock;
    games::Discovery d{games::DiscoveryDeps{fs, reg,
                                            [](const std::string& name) -> std::string {
                                                if (name == "ProgramData")
                                                    return R"(C:\ProgramData)";
                                                if (name == "USERPROFILE") return R"(C:\Users\ana)";
                                                if (name == "LOCALAPPDATA")
                                                    return R"(C:\Users\ana\AppData\Local)";
                                                if (name == "APPDATA")
                                                    return R"(C:\Users\ana\AppData\Roaming)";
                                                return "";
                                            },
                                            clock}};
    Pc() {
        for (char c : {'C', 'D'}) {
            fs.drive(c, winapi::kDriveFixed);
            const std::string root = std::string(1, c) + ":\\";
            fs.folder(root);
            for (auto f : {"Program Files", "Program Files (x86)", "Games", R"(Users\ana)",
                           "Windows", "ProgramData"})
                fs.folder(root + f);
        }
        reg.setString(winapi::Root::CurrentUser, R"(Software\Valve\Steam)", "SteamPath",
                      "c:/program files (x86)/steam");
        reg.setString(winapi::Root::LocalMachine, R"(SOFTWARE\WOW6432Node\Valve\Steam)",
                      "InstallPath", R"(C:\Program Files (x86)\Steam)");
        fs.file(R"(C:\Program Files (x86)\Steam\steamapps\libraryfolders.vdf)",
                "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Program Files "
                "(x86)\\\\Steam\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"D:\\\\SteamLibrary\"\n\t}"
                "\n}\n");
        const std::string common = R"(C:\Program Files (x86)\Steam\steamapps\common\)";
        fs.file(common + R"(Counter-Strike Global Offensive\game\bin\win64\cs2.exe)");
        fs.file(R"(D:\SteamLibrary\steamapps\common\dota 2 beta\game\bin\win64\dota2.exe)");
        fs.file(R"(D:\Games\EA SPORTS FC 25\FC25.exe)");
        fs.file(R"(C:\Riot Games\League of Legends\Game\League of Legends.exe)");
        fs.folder(R"(C:\Users\ana\AppData\Local\Roblox\Versions)");
        const std::string manifests = R"(C:\ProgramData\Epic\EpicGamesLauncher\Data\Manifests\)";
        for (auto [file, location, exe] :
             {std::tuple{"A1.item", R"(D:\\Epic\\Fortnite)",
                         R"(FortniteGame/Binaries/Win64/FortniteClient-Win64-Shipping.exe)"},
              std::tuple{"B2.item", R"(D:\\Epic\\rocketleague)",
                         R"(Binaries/Win64/RocketLeague.exe)"},
              std::tuple{"C3.item", R"(D:\\Epic\\Other)", R"(Other.exe)"}})
            fs.file(manifests + file, std::string(R"({"FormatVersion": 0, "InstallLocation": ")") +
                                          location + R"(", "LaunchExecutable": ")" + exe + "\"}");
        fs.file(
            R"(D:\Epic\Fortnite\FortniteGame\Binaries\Win64\FortniteClient-Win64-Shipping.exe)");
    }
};

void BM_FullDiscovery(benchmark::State& state) {
    Pc pc;
    std::size_t queries = 0, found = 0;
    for (auto _ : state) {
        pc.clock.advance(games::kDiscoveryCacheMs);
        const std::size_t before = pc.fs.queries;
        auto paths = pc.d.gamePaths();
        queries = pc.fs.queries - before;
        found = paths->size();
        benchmark::DoNotOptimize(paths);
    }
    state.counters["fs_queries"] = double(queries);
    state.counters["games_found"] = double(found);
}
BENCHMARK(BM_FullDiscovery);

void BM_CachedGamePaths(benchmark::State& state) {
    Pc pc;
    (void)pc.d.gamePaths();
    for (auto _ : state) benchmark::DoNotOptimize(pc.d.gamePaths());
}
BENCHMARK(BM_CachedGamePaths);

}  // namespace

BENCHMARK_MAIN();
