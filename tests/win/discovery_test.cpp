// One whole discovery in the test machine, through the real file system and registry: Steam at
// a place of its own named with forward slashes, a second library on a drive letter of its own
// (a folder of the test mapped in the prefix's dosdevices), EA FC under that drive's Program
// Files, Fortnite through an Epic manifest, a folder named like an executable, Roblox and
// Minecraft. It prints what drives() finds and how long the discovery takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "core/clock.hpp"
#include "games/discovery.hpp"
#include "win/host.hpp"
#include "winapi/win32/registry.hpp"

namespace raz::winapi::win32 {
namespace {

constexpr const char* kSteamKey = R"(Software\Valve\Steam)";
constexpr const char* kSteamMachineKey = R"(SOFTWARE\WOW6432Node\Valve\Steam)";

// Counts the queries one discovery makes.
class Counting final : public FileQueries {
  public:
    explicit Counting(FileQueries& inner) : inner_(inner) {}
    std::optional<DirEntry> status(const std::string& p) override {
        ++n;
        return inner_.status(p);
    }
    Result<std::vector<DirEntry>> children(const std::string& f, std::size_t limit) override {
        ++n;
        return inner_.children(f, limit);
    }
    Result<std::string> readFile(const std::string& p, std::size_t max) override {
        ++n;
        return inner_.readFile(p, max);
    }
    unsigned driveType(char letter) override {
        ++n;
        return inner_.driveType(letter);
    }
    std::size_t n = 0;

  private:
    FileQueries& inner_;
};

std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

class DiscoveryMachine : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!wineUnixName()) GTEST_SKIP() << "maps a drive through Wine's dosdevices";
        wchar_t buf[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, buf);
        top_ = u8(std::wstring_view(buf, n)) + "raz-disc-" + std::to_string(GetCurrentProcessId()) +
               "-" + std::to_string(GetTickCount64());
        folder(top_);
        // The second drive: a folder of the test, mapped as a letter no drive uses.
        const DWORD used = GetLogicalDrives();
        for (char c = 'M'; c <= 'Y' && !letter_; ++c)
            if (!(used & (1u << (c - 'A')))) letter_ = c;
        ASSERT_TRUE(letter_);
        folder(top_ + "\\drive");
        std::string dosdevices = unixPath("C:\\");
        const auto cut = dosdevices.find("/dosdevices/");
        if (cut != std::string::npos) {
            dosdevices.resize(cut + 11);
        } else if (const char* prefix = std::getenv("WINEPREFIX")) {
            dosdevices = std::string(prefix) + "/dosdevices";
        }
        link_ = dosdevices + "/" + char(letter_ - 'A' + 'a') + ":";
        const std::wstring root = {wchar_t(letter_), L':', L'\\'};
        ASSERT_TRUE(runHost(L"Z:\\bin\\ln", {"-s", unixPath(top_ + "\\drive"), link_},
                            [&] { return GetDriveTypeW(root.c_str()) == DRIVE_FIXED; }))
            << "could not map " << letter_ << ": at " << link_;
        saved_ = {regString(reg_, Root::CurrentUser, kSteamKey, "SteamPath"),
                  regString(reg_, Root::LocalMachine, kSteamMachineKey, "InstallPath")};
        registrySaved_ = true;
    }
    void TearDown() override {
        if (!link_.empty()) runHost(L"Z:\\bin\\rm", {"-f", link_}, [] { return true; });
        if (registrySaved_) {
            restore(Root::CurrentUser, kSteamKey, "SteamPath", saved_.first);
            restore(Root::LocalMachine, kSteamMachineKey, "InstallPath", saved_.second);
        }
        if (!top_.empty()) {
            EXPECT_TRUE(removeScratch(top_));
        }
    }
    void restore(Root root, const char* key, const char* name,
                 const std::optional<std::string>& was) {
        if (was) {
            EXPECT_TRUE(regSetString(reg_, root, key, name, *was));
        } else {
            EXPECT_TRUE(reg_.delValue(root, key, name));
        }
    }
    // Every folder on the way is made.
    static void folder(const std::string& path) {
        for (std::size_t i = path.find('\\', 3);; i = path.find('\\', i + 1)) {
            CreateDirectoryW(longPath(path.substr(0, i))->c_str(), nullptr);
            if (i == std::string::npos) break;
        }
        ASSERT_NE(GetFileAttributesW(longPath(path)->c_str()), INVALID_FILE_ATTRIBUTES) << path;
    }
    static void file(const std::string& path, const std::string& content = "") {
        folder(path.substr(0, path.find_last_of('\\')));
        Handle h(CreateFileW(longPath(path)->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(h) << path;
        DWORD wrote = 0;
        ASSERT_TRUE(WriteFile(h.get(), content.data(), DWORD(content.size()), &wrote, nullptr));
    }
    std::string drive() const { return std::string(1, letter_) + ":"; }

    RealRegistry reg_;
    RealFiles files_;
    std::string top_, link_;
    char letter_ = 0;
    std::pair<std::optional<std::string>, std::optional<std::string>> saved_;
    bool registrySaved_ = false;
};

TEST_F(DiscoveryMachine, FindsEveryKindOfInstall) {
    const std::string steam = top_ + "\\Steam", d = drive();
    std::string steamSlashes = lower(steam);
    for (auto& c : steamSlashes)
        if (c == '\\') c = '/';
    ASSERT_TRUE(regSetString(reg_, Root::CurrentUser, kSteamKey, "SteamPath", steamSlashes));
    ASSERT_TRUE(regSetString(reg_, Root::LocalMachine, kSteamMachineKey, "InstallPath", steam));
    auto doubled = [](std::string s) {
        std::string out;
        for (char c : s) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return out;
    };
    file(steam + "\\steamapps\\libraryfolders.vdf",
         "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + doubled(steam) +
             "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + doubled(d + "\\SteamLibrary") +
             "\"\n\t}\n}\n");
    const std::string cs2 =
        steam + R"(\steamapps\common\Counter-Strike Global Offensive\game\bin\win64\cs2.exe)";
    const std::string dota =
        d + R"(\SteamLibrary\steamapps\common\dota 2 beta\game\bin\win64\dota2.exe)";
    const std::string fc25 = d + R"(\Program Files\EA Games\EA SPORTS FC 25\FC25.exe)";
    file(cs2);
    file(dota);
    file(d + R"(\Program Files\EA Games\EA SPORTS FC 26\FC26.exe)");
    file(fc25);
    folder(d + R"(\Games\Overwatch\Overwatch.exe)");
    const std::string fortnite =
        top_ + R"(\Custom\Fortnite\FortniteGame\Binaries\Win64\FortniteClient-Win64-Shipping.exe)";
    file(fortnite);
    file(top_ + R"(\ProgramData\Epic\EpicGamesLauncher\Data\Manifests\ABC.item)",
         "{\"DisplayName\": \"Fortnite\", \"InstallLocation\": \"" +
             doubled(top_ + "\\Custom\\Fortnite") +
             "\", \"LaunchExecutable\": "
             "\"FortniteGame/Binaries/Win64/FortniteClient-Win64-Shipping.exe\"}");
    folder(top_ + R"(\Local\Roblox\Versions)");
    folder(top_ + R"(\Roaming\.minecraft)");

    Counting queries(files_);
    games::Discovery discovery(games::DiscoveryDeps{queries, reg_,
                                                    [&](const std::string& name) -> std::string {
                                                        if (name == "ProgramData")
                                                            return top_ + "\\ProgramData";
                                                        if (name == "LOCALAPPDATA")
                                                            return top_ + "\\Local";
                                                        if (name == "APPDATA")
                                                            return top_ + "\\Roaming";
                                                        if (name == "USERPROFILE")
                                                            return top_ + "\\profile";
                                                        return "";
                                                    },
                                                    systemClock()});
    const auto drives = discovery.drives();
    const auto started = std::chrono::steady_clock::now();
    const auto found = discovery.gamePaths();
    const auto took =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
    const std::size_t perDiscovery = queries.n;
    const auto cachedStart = std::chrono::steady_clock::now();
    EXPECT_EQ(discovery.gamePaths(), found);
    const auto cached =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - cachedStart);

    std::string driveList;
    for (const auto& r : drives) driveList += r + " ";
    std::cout << "drives(): " << driveList << "\nsearch roots:";
    for (const auto& r : discovery.searchRoots()) std::cout << " [" << r << "]";
    std::cout << "\none discovery: " << took.count() << " ms, " << perDiscovery
              << " file-system queries; cached call: " << cached.count() << " us\n";
    RecordProperty("discovery_ms", std::to_string(took.count()));

    EXPECT_NE(std::find(drives.begin(), drives.end(), d + "\\"), drives.end()) << driveList;
    EXPECT_EQ(discovery.steamLibraries(),
              (std::vector<std::string>{lower(steam), d + "\\SteamLibrary"}));
    ASSERT_TRUE(found->contains("cs2"));
    EXPECT_EQ(lower(found->at("cs2")), lower(cs2));
    EXPECT_EQ(found->at("dota2"), dota);
    EXPECT_EQ(found->at("eafc"), fc25);
    EXPECT_EQ(found->at("fortnite"), fortnite);
    EXPECT_EQ(found->at("roblox"), top_ + R"(\Local\Roblox\Versions)");
    EXPECT_EQ(found->at("minecraft"), top_ + R"(\Roaming\.minecraft)");
    EXPECT_FALSE(found->contains("ow2"));
    EXPECT_EQ(found->size(), 6u);
}

}  // namespace
}  // namespace raz::winapi::win32
