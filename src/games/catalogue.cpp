#include "games/catalogue.hpp"

#include "games/discovery.hpp"

namespace raz::games {

const std::vector<Game>& gameTable() {
    static const std::vector<Game> table = {
        {"cs2",
         "CS2",
         {"cs2.exe"},
         {R"(Counter-Strike Global Offensive\game\bin\win64\cs2.exe)"},
         nullptr,
         "kv"},
        {"valorant",
         "VALORANT",
         {"VALORANT-Win64-Shipping.exe"},
         {R"(Riot Games\VALORANT\live\ShooterGame\Binaries\Win64\VALORANT-Win64-Shipping.exe)"},
         nullptr,
         "eq"},
        {"fortnite",
         "Fortnite",
         {"FortniteClient-Win64-Shipping.exe"},
         {R"(Epic Games\Fortnite\FortniteGame\Binaries\Win64\FortniteClient-Win64-Shipping.exe)",
          R"(Fortnite\FortniteGame\Binaries\Win64\FortniteClient-Win64-Shipping.exe)"},
         nullptr,
         "eq"},
        {"warzone",
         "Warzone",
         {"cod.exe"},
         {R"(Call of Duty\_retail_\cod.exe)", R"(Call of Duty HQ\cod.exe)",
          R"(Call of Duty\cod.exe)"},
         nullptr,
         ""},
        {"pubg",
         "PUBG",
         {"TslGame.exe"},
         {R"(PUBG\TslGame\Binaries\Win64\TslGame.exe)"},
         nullptr,
         "eq"},
        {"lol",
         "League of Legends",
         {"League of Legends.exe"},
         {R"(Riot Games\League of Legends\Game\League of Legends.exe)"},
         nullptr,
         "eq"},
        {"apex",
         "Apex Legends",
         {"r5apex.exe", "r5apex_dx12.exe"},
         {R"(Apex Legends\r5apex.exe)", R"(EA Games\Apex\r5apex.exe)", R"(Apex\r5apex.exe)",
          R"(Apex Legends\r5apex_dx12.exe)", R"(EA Games\Apex\r5apex_dx12.exe)"},
         nullptr,
         "kv"},
        {"r6",
         "Rainbow Six Siege",
         {"RainbowSix.exe", "RainbowSix_Vulkan.exe"},
         {R"(Ubisoft\Ubisoft Game Launcher\games\Tom Clancy's Rainbow Six Siege\RainbowSix.exe)",
          R"(Tom Clancy's Rainbow Six Siege\RainbowSix.exe)",
          R"(Tom Clancy's Rainbow Six Siege X\RainbowSix.exe)"},
         nullptr,
         "eq"},
        {"rivals",
         "Marvel Rivals",
         {"Marvel-Win64-Shipping.exe"},
         {R"(MarvelRivals\MarvelGame\Marvel\Binaries\Win64\Marvel-Win64-Shipping.exe)",
          R"(Marvel Rivals\MarvelGame\Marvel\Binaries\Win64\Marvel-Win64-Shipping.exe)"},
         nullptr,
         "eq"},
        {"ow2",
         "Overwatch 2",
         {"Overwatch.exe"},
         {R"(Overwatch\_retail_\Overwatch.exe)", R"(Overwatch\Overwatch.exe)"},
         nullptr,
         ""},
        {"dota2",
         "Dota 2",
         {"dota2.exe"},
         {R"(dota 2 beta\game\bin\win64\dota2.exe)"},
         nullptr,
         "kv"},
        {"rl",
         "Rocket League",
         {"RocketLeague.exe"},
         {R"(rocketleague\Binaries\Win64\RocketLeague.exe)",
          R"(Epic Games\rocketleague\Binaries\Win64\RocketLeague.exe)"},
         nullptr,
         "eq"},
        {"eafc",
         "EA FC",
         {"FC25.exe", "FC26.exe", "FC27.exe"},
         {R"(EA SPORTS FC 2?\FC2?.exe)", R"(EA Games\EA SPORTS FC 2?\FC2?.exe)"},
         nullptr,
         ""},
        {"gtav",
         "GTA V",
         {"GTA5.exe", "GTA5_Enhanced.exe"},
         {R"(Grand Theft Auto V\GTA5.exe)", R"(Rockstar Games\Grand Theft Auto V\GTA5.exe)",
          R"(Epic Games\GTAV\GTA5.exe)", R"(Grand Theft Auto V Enhanced\GTA5_Enhanced.exe)",
          R"(Rockstar Games\Grand Theft Auto V Enhanced\GTA5_Enhanced.exe)"},
         nullptr,
         "xml"},
        {"freefire",
         "Free Fire (emulador)",
         {"HD-Player.exe"},
         {R"(BlueStacks_nxt\HD-Player.exe)", R"(BlueStacks_msi5\HD-Player.exe)",
          R"(BlueStacks_msi2\HD-Player.exe)", R"(BlueStacks\HD-Player.exe)"},
         nullptr,
         ""},
        {"roblox", "Roblox", {"RobloxPlayerBeta.exe"}, {}, findRoblox, "", true},
        {"minecraft", "Minecraft", {"javaw.exe"}, {}, findMinecraft, "colon", true},
    };
    return table;
}

const std::map<std::string, std::string>& gameNames() {
    static const std::map<std::string, std::string> names = [] {
        std::map<std::string, std::string> out;
        for (const auto& g : gameTable()) out.emplace(g.id, g.name);
        return out;
    }();
    return names;
}

const Game* gameByID(std::string_view id) {
    for (const auto& g : gameTable())
        if (g.id == id) return &g;
    return nullptr;
}

}  // namespace raz::games
