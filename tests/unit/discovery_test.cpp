// Discovery over a small in-memory disk per case: where Steam, Epic and the drives lead, in
// which order the first hit wins, what outside files and missing variables may not do, and the
// one-minute cache.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "fakes/fake_clock.hpp"
#include "fakes/fake_files.hpp"
#include "fakes/fake_registry.hpp"
#include "games/catalogue.hpp"
#include "games/discovery.hpp"

namespace raz::games {
namespace {

using winapi::Root;
using Paths = std::vector<std::string>;

// Steam is looked up in two places: the user's SteamPath value under this key and the machine's
// InstallPath under the next, which is the 32-bit view of the registry on 64-bit Windows.
constexpr const char* kSteamKey = R"(Software\Valve\Steam)";
constexpr const char* kSteamMachineKey = R"(SOFTWARE\WOW6432Node\Valve\Steam)";
// Ends in a backslash, so the cases can append a bare file name to it.
constexpr const char* kManifests = R"(C:\ProgramData\Epic\EpicGamesLauncher\Data\Manifests\)";
constexpr const char* kFortnite =
    R"(FortniteGame\Binaries\Win64\FortniteClient-Win64-Shipping.exe)";

// One PC: drive C: fixed, a user profile, nothing installed.
struct DiscoveryWorld {
    fakes::FakeFiles fs;
    fakes::FakeRegistry reg;
    fakes::FakeClock clock;
    std::map<std::string, std::string> env = {
        {"USERPROFILE", R"(C:\Users\ana)"},
        {"LOCALAPPDATA", R"(C:\Users\ana\AppData\Local)"},
        {"APPDATA", R"(C:\Users\ana\AppData\Roaming)"},
        {"ProgramData", R"(C:\ProgramData)"},
    };
    // Declared last, so the disk, registry, clock and variables it is built from exist before it
    // and outlive it. The lambda captures this world's address, so a copied world would still read
    // the variables of the original.
    Discovery d{DiscoveryDeps{fs, reg,
                              [this](const std::string& name) {
                                  // An unset variable comes back as an empty string, so Discovery
                                  // cannot tell unset from empty and has to treat both as missing.
                                  // The lookup runs on every call, which lets a case change env
                                  // midway.
                                  auto it = env.find(name);
                                  return it == env.end() ? std::string() : it->second;
                              },
                              clock}};

    DiscoveryWorld() {
        fs.drive('C', winapi::kDriveFixed);
        fs.folder("C:\\");
        fs.folder(R"(C:\Users\ana)");
    }
    // Goes through gamePaths() and therefore through its cache. A case that changes the disk after
    // a first call must advance the clock by kDiscoveryCacheMs, or it gets the old answer. A game
    // without a hit has no entry at all and reads as "(none)".
    std::string found(const char* id) {
        auto paths = d.gamePaths();
        auto it = paths->find(id);
        return it == paths->end() ? "(none)" : it->second;
    }
    // Writes both registry values, the user's and the machine's. steamRoots() reports them in that
    // order; an empty string stands for a value that leads nowhere.
    void steam(const std::string& steamPath, const std::string& installPath) {
        reg.setString(Root::CurrentUser, kSteamKey, "SteamPath", steamPath);
        reg.setString(Root::LocalMachine, kSteamMachineKey, "InstallPath", installPath);
    }
};

// One row of the table. run is a plain function pointer, so a case's lambda cannot capture
// anything and gets its state through the world passed in.
struct DiscoveryCase {
    const char* name;
    void (*run)(DiscoveryWorld&);
};

const DiscoveryCase cases[] = {
    {"OneDriveWithoutSteamOrEpicSearchesItsFolders",
     [](DiscoveryWorld& w) {
         // Created in a different order from the one expected below, so the result shows the fixed
         // order of searchRoots() and not the order of the disk.
         for (auto f : {"Jogos", "Games", "Program Files (x86)", "Program Files", "Epic Games",
                        R"(SteamLibrary\steamapps\common)", R"(Program Files\Epic Games)"})
             w.fs.folder(std::string("C:\\") + f);
         w.fs.drive('D', 5);  // an optical drive is never searched
         w.fs.folder(R"(D:\Games)");
         EXPECT_EQ(w.d.drives(), Paths{"C:\\"});
         EXPECT_EQ(w.d.searchRoots(),
                   (Paths{"C:\\", R"(C:\Program Files)", R"(C:\Program Files (x86))", R"(C:\Games)",
                          R"(C:\Jogos)", R"(C:\Program Files\Epic Games)", R"(C:\Epic Games)",
                          R"(C:\SteamLibrary\steamapps\common)"}));
         EXPECT_TRUE(w.d.steamLibraries().empty());
         EXPECT_TRUE(w.d.epicGames().empty());
     }},
    {"SteamLibrariesInOrderOnceIgnoringCase",
     [](DiscoveryWorld& w) {
         // The same folder in two spellings. steamRoots() turns the slashes round but keeps the
         // case and both entries; steamLibraries() compares without case and keeps the first
         // spelling.
         w.steam("c:/program files (x86)/steam", R"(C:\Program Files (x86)\Steam)");
         // Only values of "path" count, not the label or the app numbers. Entry 2 repeats the E:
         // library in lower case with a trailing backslash, which must not add a second one, while
         // its second path, on D:, must still be taken.
         w.fs.file(R"(C:\Program Files (x86)\Steam\steamapps\libraryfolders.vdf)",
                   R"("libraryfolders"
{
	"0"
	{
		"path"		"C:\\Program Files (x86)\\Steam"
		"label"		""
		"apps"
		{
			"730"		"35123456"
		}
	}
	"1"
	{
		"path"		"E:\\SteamLibrary"
	}
	"2"
	{
		"path"		"e:\\steamlibrary\\"
		"path"		"D:\\Jogos\\Steam"
	}
})");
         w.fs.drive('D', winapi::kDriveFixed);
         w.fs.drive('E', winapi::kDriveFixed);
         w.fs.folder("D:\\");
         EXPECT_EQ(w.d.steamRoots(),
                   (Paths{R"(c:\program files (x86)\steam)", R"(C:\Program Files (x86)\Steam)"}));
         EXPECT_EQ(w.d.steamLibraries(), (Paths{R"(c:\program files (x86)\steam)",
                                                R"(E:\SteamLibrary)", R"(D:\Jogos\Steam)"}));
         // Libraries come before the drives, each only where it exists.
         w.fs.folder(R"(E:\SteamLibrary\steamapps\common)");
         w.fs.folder(R"(C:\Program Files (x86)\Steam\steamapps\common)");
         // D:\Jogos\Steam is a library but has no steamapps\common folder, so it adds no root.
         // C:\Program Files (x86) is there because adding a path to the fake disk also creates the
         // folders above it.
         EXPECT_EQ(w.d.searchRoots(), (Paths{R"(c:\program files (x86)\steam\steamapps\common)",
                                             R"(E:\SteamLibrary\steamapps\common)", "C:\\",
                                             R"(C:\Program Files (x86))", "D:\\", "E:\\"}));
         // A game in the second library beats the same game under a drive's folders.
         w.fs.file(R"(E:\SteamLibrary\steamapps\common\dota 2 beta\game\bin\win64\dota2.exe)");
         w.fs.file(R"(C:\dota 2 beta\game\bin\win64\dota2.exe)");
         EXPECT_EQ(w.found("dota2"),
                   R"(E:\SteamLibrary\steamapps\common\dota 2 beta\game\bin\win64\dota2.exe)");
     }},
    {"EpicManifestsComeBeforeTheRoots",
     [](DiscoveryWorld& w) {
         // A copy under a root that is searched anyway. It would win if the roots were tried
         // before the manifests.
         w.fs.file(std::string(R"(C:\Program Files\Epic Games\Fortnite\)") + kFortnite);
         w.fs.file(std::string(R"(X:\Jogos\Fortnite\)") + kFortnite);  // X: is not even fixed
         // A well-formed manifest whose game is gone. epicGames() still lists it, since it does
         // not check the disk; gamePaths() does, and moves on to the next manifest.
         w.fs.file(
             std::string(kManifests) + "0-missing.item",
             R"({"InstallLocation": "X:\\Gone", "LaunchExecutable": ")" +
                 std::string(
                     R"(FortniteGame\\Binaries\\Win64\\FortniteClient-Win64-Shipping.exe"})"));
         // From here on, manifests that must be skipped one by one without ending the scan: JSON
         // cut short, a number where text belongs, and a file one byte over the size limit.
         w.fs.file(std::string(kManifests) + "1-broken.item", R"({"InstallLocation": )");
         w.fs.file(std::string(kManifests) + "2-number.item",
                   R"({"InstallLocation": 7, "LaunchExecutable": "a.exe"})");
         w.fs.file(std::string(kManifests) + "3-huge.item", std::string(kMaxFileBytes + 1, ' '));
         // Extension and keys match in any case, and the forward slashes of the executable become
         // backslashes in the result.
         w.fs.file(
             std::string(kManifests) + "4-fortnite.ITEM",
             R"({"DisplayName": "Fortnite", "installLOCATION": "X:\\Jogos\\Fortnite",)"
             R"( "launchexecutable": "FortniteGame/Binaries/Win64/FortniteClient-Win64-Shipping.exe"})");
         // An empty install folder must drop the entry; joined as it stands it would leave a path
         // without a drive.
         w.fs.file(std::string(kManifests) + "5-empty.item",
                   R"({"InstallLocation": "", "LaunchExecutable": "x.exe"})");
         w.fs.file(std::string(kManifests) + "notes.txt", "{}");
         // Manifests are read in name order: 0-missing first, then 4-fortnite. The other five
         // files give nothing.
         EXPECT_EQ(w.d.epicGames(), (Paths{std::string(R"(X:\Gone\)") + kFortnite,
                                           std::string(R"(X:\Jogos\Fortnite\)") + kFortnite}));
         EXPECT_EQ(w.found("fortnite"), std::string(R"(X:\Jogos\Fortnite\)") + kFortnite);
     }},
    {"RootsAreTheOuterLoop",
     [](DiscoveryWorld& w) {
         // Apex's third path under C:\ beats its first path under C:\Program Files.
         w.fs.file(R"(C:\Program Files\Apex Legends\r5apex.exe)");
         w.fs.file(R"(C:\Apex\r5apex.exe)");
         // Both files lie under the same root, so here the order of the game's own paths decides,
         // and _retail_ comes first.
         w.fs.file(R"(C:\Program Files\Call of Duty\_retail_\cod.exe)");
         w.fs.file(R"(C:\Program Files\Call of Duty\cod.exe)");
         EXPECT_EQ(w.found("apex"), R"(C:\Apex\r5apex.exe)");
         EXPECT_EQ(w.found("warzone"), R"(C:\Program Files\Call of Duty\_retail_\cod.exe)");
     }},
    {"EaFcTakesTheFirstEditionInNameOrder",
     [](DiscoveryWorld& w) {
         // Edition 26 is added first, yet 25 is expected: a wildcard's matches are taken in name
         // order, so the older edition wins when both are installed.
         w.fs.file(R"(C:\Program Files\EA Games\EA SPORTS FC 26\FC26.exe)");
         w.fs.file(R"(C:\Program Files\EA Games\EA SPORTS FC 25\FC25.exe)");
         EXPECT_EQ(w.found("eafc"), R"(C:\Program Files\EA Games\EA SPORTS FC 25\FC25.exe)");
     }},
    {"AFolderNamedLikeAnExecutableIsNoHit",
     [](DiscoveryWorld& w) {
         w.fs.folder(R"(C:\Games\Overwatch\Overwatch.exe)");
         EXPECT_EQ(w.found("ow2"), "(none)");
         // The miss above is cached as well. Without this step the new file would not be seen
         // until the minute is over.
         w.clock.advance(kDiscoveryCacheMs);
         w.fs.file(R"(C:\Games\Overwatch\_retail_\Overwatch.exe)");
         EXPECT_EQ(w.found("ow2"), R"(C:\Games\Overwatch\_retail_\Overwatch.exe)");
     }},
    {"RobloxAndMinecraftHaveFindersOfTheirOwn",
     [](DiscoveryWorld& w) {
         w.fs.file(
             R"(C:\Games\Roblox\Versions\RobloxPlayerBeta.exe)");  // not where it is looked for
         EXPECT_EQ(w.found("roblox"), "(none)");
         EXPECT_EQ(w.found("minecraft"), "(none)");
         w.clock.advance(kDiscoveryCacheMs);
         // For these two games the result is a folder and not an executable, so the rule that a
         // folder is no hit does not apply to them.
         w.fs.folder(R"(C:\Users\ana\AppData\Local\Roblox\Versions)");
         w.fs.folder(R"(C:\Users\ana\AppData\Roaming\.minecraft)");
         EXPECT_EQ(w.found("roblox"), R"(C:\Users\ana\AppData\Local\Roblox\Versions)");
         EXPECT_EQ(w.found("minecraft"), R"(C:\Users\ana\AppData\Roaming\.minecraft)");
     }},
    {"MissingVariablesNeverBuildRelativePaths",
     [](DiscoveryWorld& w) {
         // With no variables, joining an empty base to "Documents" would give a path relative to
         // the working directory, which must never be searched.
         w.env.clear();
         // What a relative path would reach, were one built.
         for (auto f : {"Documents", R"(OneDrive\Documents)", R"(Roblox\Versions)", ".minecraft"})
             w.fs.folder(f);
         w.fs.file(R"(Epic\EpicGamesLauncher\Data\Manifests\a.item)",
                   std::string(R"({"InstallLocation": "C:\\F", "LaunchExecutable": ")") +
                       "FortniteClient-Win64-Shipping.exe\"}");
         // The game the relative manifest points to does exist, so reading that manifest would
         // lead to a real file.
         w.fs.file(R"(C:\F\FortniteClient-Win64-Shipping.exe)");
         w.reg.setString(Root::CurrentUser,
                         R"(Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders)",
                         "Personal", "%USERPROFILE%\\Documents");
         EXPECT_TRUE(w.d.docDirs().empty());
         EXPECT_TRUE(w.d.savedGames().empty());
         EXPECT_TRUE(w.d.epicGames().empty());
         EXPECT_EQ(*w.d.gamePaths(), FoundPaths{});
     }},
    {"DocumentsFoldersFromTheShellAndTheProfile",
     [](DiscoveryWorld& w) {
         w.env["DOCS"] = R"(D:\Meus Documentos)";
         // The registry holds this type as raw UTF-16LE: the 7 characters of ${DOCS} take 14
         // bytes. The length is passed because the string would otherwise end at the first zero
         // byte, after the "$". No terminator is stored, and the value must still be read.
         ASSERT_TRUE(
             w.reg.set(Root::CurrentUser,
                       R"(Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders)",
                       "Personal", winapi::kRegExpandSz, std::string("$\0{\0D\0O\0C\0S\0}\0", 14)));
         w.fs.folder(R"(D:\Meus Documentos\My Games\Rainbow Six - Siege\1a2b)");
         w.fs.folder(R"(C:\Users\ana\OneDrive\Documentos\My Games\Rainbow Six - Siege\3c4d)");
         w.fs.folder(R"(C:\Users\ana\documents)");  // named in lower case on disk
         // The shell's folder comes first, then the profile's, then OneDrive's. Candidates that
         // are not on disk are left out, and the profile folder keeps Discovery's own spelling,
         // not the lower case of the disk.
         EXPECT_EQ(w.d.docDirs(), (Paths{R"(D:\Meus Documentos)", R"(C:\Users\ana\Documents)",
                                         R"(C:\Users\ana\OneDrive\Documentos)"}));
         // The star matches a whole folder name. The pattern is tried under each documents folder
         // in turn, and C:\Users\ana\Documents has no match to add.
         EXPECT_EQ(
             w.d.inDocs(R"(My Games\Rainbow Six - Siege\*)"),
             (Paths{R"(D:\Meus Documentos\My Games\Rainbow Six - Siege\1a2b)",
                    R"(C:\Users\ana\OneDrive\Documentos\My Games\Rainbow Six - Siege\3c4d)"}));
         // Neither folder was created: savedGames() returns candidates without looking at the
         // disk, so a caller cannot take them as existing.
         EXPECT_EQ(w.d.savedGames(),
                   (Paths{R"(C:\Users\ana\Saved Games)", R"(C:\Users\ana\Saved Games_)"}));
         // A Personal value on a variable that is not set is skipped, not made relative.
         w.env.erase("DOCS");
         // The change shows at once with no clock advance, because docDirs() does not go through
         // the one-minute cache.
         EXPECT_EQ(w.d.docDirs(),
                   (Paths{R"(C:\Users\ana\Documents)", R"(C:\Users\ana\OneDrive\Documentos)"}));
     }},
    {"SteamUserdataOfEveryAccount",
     [](DiscoveryWorld& w) {
         w.steam(R"(C:\Steam)", "");
         w.fs.file(R"(C:\Steam\steamapps\libraryfolders.vdf)", R"("path" "D:\\Lib")");
         // Added before the account on C:, but listed after it: the results follow the order of
         // the libraries.
         w.fs.file(R"(D:\Lib\userdata\222\730\local\cfg\video.txt)");
         w.fs.file(R"(C:\Steam\userdata\111\730\local\cfg\video.txt)");
         // This account has settings for app 570 only, so a query for 730 must leave it out.
         w.fs.file(R"(C:\Steam\userdata\333\570\local\cfg\video.txt)");
         EXPECT_EQ(w.d.steamUserdata("730", R"(local\cfg\video.txt)"),
                   (Paths{R"(C:\Steam\userdata\111\730\local\cfg\video.txt)",
                          R"(D:\Lib\userdata\222\730\local\cfg\video.txt)"}));
     }},
    {"OutsideFilesAreBounded",
     [](DiscoveryWorld& w) {
         w.steam(R"(C:\Steam)", R"(C:\Other)");
         std::string many;
         for (int i = 0; i < 1000; ++i) many += "\"path\" \"C:\\\\L" + std::to_string(i) + "\"\n";
         // The empty path does not use up the limit, but the relative and the wildcard one do.
         // With a limit of N the file yields Q:\, those two and L0 to L(N-4); dropping the two
         // leaves N-2 libraries.
         w.fs.file(R"(C:\Steam\steamapps\libraryfolders.vdf)",
                   R"("path" "Q:\\" "path" "relative\\lib" "path" "C:\\*\\*" "path" "")" + many);
         std::string huge = R"("path" "C:\\Huge")";
         // A valid entry padded with spaces to one byte over the limit. Had the file been read,
         // C:\Huge would be among the libraries.
         huge.resize(kMaxFileBytes + 1, ' ');
         w.fs.file(R"(C:\Other\steamapps\libraryfolders.vdf)", huge);
         const auto libs = w.d.steamLibraries();
         // The roots, then what fits of the first file (less the relative and the wildcard path).
         ASSERT_EQ(libs.size(), 2 + kMaxLibrariesPerFile - 2);
         EXPECT_EQ(libs[0], R"(C:\Steam)");
         EXPECT_EQ(libs[1], "Q:\\");  // a drive's root is a library like any other
         EXPECT_EQ(libs[2], R"(C:\L0)");
         // Each root is followed by the libraries of its own file, so the second root comes after
         // the whole first list.
         EXPECT_EQ(libs.back(), R"(C:\Other)");
         // None of these libraries has a steamapps\common folder on disk, so the long list adds
         // nothing to search.
         EXPECT_EQ(w.d.searchRoots(), Paths{"C:\\"});
     }},
};

class Discovering : public ::testing::TestWithParam<DiscoveryCase> {};

// Every case gets a world of its own, so neither files nor cached results carry over from one case
// to another.
TEST_P(Discovering, Holds) {
    DiscoveryWorld w;
    GetParam().run(w);
}

// Names the tests after their case instead of an index. GoogleTest needs these names to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Discovering, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LibraryList, ValuesAreTakenAsTheFileWritesThem) {
    EXPECT_EQ(libraryPaths(R"("path"		"D:\\Steam Library\\x")", 10),
              Paths{R"(D:\Steam Library\x)"});
    // Tabs and a newline may stand between key and value, but the key must be lower case, a value
    // glued to its key is not taken, and an empty value is dropped. That leaves A and D.
    EXPECT_EQ(libraryPaths("\"path\"\n\t \"A\" \"PATH\" \"B\" \"path\"\"C\" \"path\" \"\" "
                           "\"path\" \"D\"",
                           10),
              (Paths{"A", "D"}));
    // Each pair of backslashes becomes one, so six become three. The last value has no closing
    // quote and is dropped.
    EXPECT_EQ(libraryPaths(R"("path" "E:\\\\\\odd" "path" "F:\\)", 10), Paths{R"(E:\\\odd)"});
    EXPECT_EQ(libraryPaths(R"("path" "A" "path" "B" "path" "C")", 2), (Paths{"A", "B"}));
    // About a million quotes, with no key or value among them, must come back as an empty list.
    EXPECT_TRUE(libraryPaths(std::string(1 << 20, '"'), 10).empty());
}

TEST(EpicManifest, KeysIgnoreCaseAndOtherTypesAreRejected) {
    // Only the two wanted keys at the top level are checked for their type. The number in AppName
    // and the one in the nested object do no harm.
    auto item = parseEpicItem(R"({"INSTALLLOCATION": "C:\\G", "LaunchExecutable": "g.exe",
                                  "AppName": 5, "nested": {"InstallLocation": 1}})");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->InstallLocation, "C:\\G");
    EXPECT_EQ(item->LaunchExecutable, "g.exe");
    // A null is accepted as an empty string, unlike a number, a list or a boolean, which reject
    // the whole manifest.
    auto nulls = parseEpicItem(R"({"InstallLocation": null})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->InstallLocation, "");
    for (const char* bad : {"", "[]", "\"x\"", R"({"InstallLocation": ["C:\\G"]})", "{",
                            R"({"LaunchExecutable": true})"})
        EXPECT_FALSE(parseEpicItem(bad)) << bad;
    EXPECT_FALSE(parseEpicItem(std::string(100000, '[')));  // deep nesting, no crash
}

TEST(ShellFolder, VariablesAreExpandedOrTheValueIsSkipped) {
    auto env = [](const std::string& n) -> std::string {
        if (n == "USERPROFILE") return R"(C:\Users\ana)";
        if (n == "HOME_2") return R"(D:\h)";
        return "";
    };
    EXPECT_EQ(expandVars(R"(%USERPROFILE%\Documents)", env), R"(C:\Users\ana\Documents)");
    // A bare $NAME may hold digits and underscores and ends at the backslash; the braces mark the
    // end in the other form. Values are put in wherever the variable stands, even in the middle of
    // a path.
    EXPECT_EQ(expandVars(R"($HOME_2\x\${USERPROFILE}\y)", env), R"(D:\h\x\C:\Users\ana\y)");
    // A dollar sign with no name after it, or with empty braces, is ordinary text and stays.
    EXPECT_EQ(expandVars(R"(C:\a$\b$ ${}\c)", env), R"(C:\a$\b$ ${}\c)");
    // An unknown name between percent signs is left as written, while an unset $NAME, or
    // %USERPROFILE% without a value, gives nullopt so that the caller skips the entry.
    EXPECT_EQ(expandVars(R"(%OTHER%\x)", env), R"(%OTHER%\x)");
    EXPECT_EQ(expandVars(R"($MISSING\Documents)", env), std::nullopt);
    EXPECT_EQ(expandVars(R"(%USERPROFILE%\x)", [](const std::string&) { return std::string(); }),
              std::nullopt);
}

TEST(GamePaths, AreCachedForAMinute) {
    DiscoveryWorld w;
    w.fs.file(R"(C:\Games\PUBG\TslGame\Binaries\Win64\TslGame.exe)");
    auto first = w.d.gamePaths();
    // The fake disk counts its queries. An unchanged count later proves that an answer came from
    // the cache.
    const std::size_t perDiscovery = w.fs.queries;
    EXPECT_GT(perDiscovery, 0u);
    EXPECT_EQ(first->at("pubg"), R"(C:\Games\PUBG\TslGame\Binaries\Win64\TslGame.exe)");
    w.fs.file(R"(C:\Games\Call of Duty\cod.exe)");
    w.clock.advance(10'000);
    auto second = w.d.gamePaths();
    EXPECT_EQ(second, first);  // the same dictionary, no new discovery
    EXPECT_EQ(w.fs.queries, perDiscovery);
    EXPECT_FALSE(second->contains("warzone"));
    // 10 s and 51 s make 61 s since the first discovery. The call in between did not renew the
    // entry; otherwise it would be just 51 s old and still valid.
    w.clock.advance(51'000);
    auto third = w.d.gamePaths();
    // The new result is a separate dictionary, so a pointer handed out earlier stays valid and
    // keeps its old content.
    EXPECT_NE(third, first);
    EXPECT_GT(w.fs.queries, perDiscovery);
    EXPECT_EQ(third->at("warzone"), R"(C:\Games\Call of Duty\cod.exe)");
    EXPECT_FALSE(first->contains("warzone"));  // what a caller holds never changes
}

// Under ThreadSanitizer: callers at once share one discovery and one dictionary.
TEST(GamePaths, ManyCallersAtOnceShareOneDiscovery) {
    DiscoveryWorld w;
    w.fs.file(R"(C:\Games\PUBG\TslGame\Binaries\Win64\TslGame.exe)");
    constexpr int kThreads = 8;
    // Sized before the threads start. Each thread writes its own slot and the vector never grows,
    // so the slots need no lock.
    std::vector<std::shared_ptr<const FoundPaths>> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { got[i] = w.d.gamePaths(); });
    for (auto& t : threads) t.join();
    const std::size_t queries = w.fs.queries;
    for (const auto& g : got) {
        EXPECT_EQ(g, got[0]);
        EXPECT_EQ(g->at("pubg"), R"(C:\Games\PUBG\TslGame\Binaries\Win64\TslGame.exe)");
    }
    // Exactly the cache time, not one millisecond more: an entry of that age already counts as
    // expired.
    w.clock.advance(kDiscoveryCacheMs);
    // The joined threads are still in the vector, and joining them a second time would throw.
    threads.clear();
    for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { got[i] = w.d.gamePaths(); });
    for (auto& t : threads) t.join();
    // The disk has not changed, so a second discovery costs as many queries as the first. Any
    // thread that ran one of its own would push the total above twice the count.
    EXPECT_EQ(w.fs.queries, 2 * queries);
    for (const auto& g : got) EXPECT_EQ(g, got[0]);
}

TEST(Catalogue, SeventeenGamesInTheirOrder) {
    const auto& table = gameTable();
    ASSERT_EQ(table.size(), 17u);
    EXPECT_EQ(table.front().id, "cs2");
    EXPECT_EQ(table.back().id, "minecraft");
    std::set<std::string> ids;
    for (const auto& g : table) {
        EXPECT_TRUE(ids.insert(g.id).second) << g.id;
        EXPECT_FALSE(g.exes.empty()) << g.id;
        // A game has either a list of paths or a finder, never both and never neither.
        EXPECT_EQ(g.find != nullptr, g.paths.empty()) << g.id;
        EXPECT_EQ(g.noExePath, g.find != nullptr) << g.id;
        // Compares addresses: gameByID() returns a pointer to the table's own entry, not to a
        // copy. For an unknown id, or one in another case, it returns null.
        EXPECT_EQ(gameByID(g.id), &g);
    }
    EXPECT_EQ(gameByID("CS2"), nullptr);
    EXPECT_EQ(gameByID(""), nullptr);
    EXPECT_EQ(gameNames().at("freefire"), "Free Fire (emulador)");
    EXPECT_EQ(gameNames().size(), 17u);
}

TEST(GameRunning, JavawNeverAndFiveMIsGtaV) {
    // javaw.exe runs any Java program, so seeing it open does not mean that Minecraft is. The
    // FiveM name carries a build number and is thus not matched as a fixed name.
    const std::set<std::string> open = {"javaw.exe", "fivem_b2699_gtaprocess.exe", "cs2.exe"};
    EXPECT_FALSE(gameRunning(*gameByID("minecraft"), open));
    EXPECT_TRUE(gameRunning(*gameByID("gtav"), open));
    EXPECT_TRUE(gameRunning(*gameByID("cs2"), open));
    EXPECT_FALSE(gameRunning(*gameByID("rl"), open));  // FiveM is GTA V only
    EXPECT_TRUE(gameRunning(*gameByID("apex"), std::set<std::string>{"r5apex_dx12.exe"}));
    EXPECT_TRUE(gameRunning(*gameByID("gtav"), std::set<std::string>{"gta5_enhanced.exe"}));
    // The text "fivem" inside a longer name is not enough to count as GTA V.
    EXPECT_FALSE(gameRunning(*gameByID("gtav"), std::set<std::string>{"notfivem.exe"}));
}

}  // namespace
}  // namespace raz::games
