// Startup entries over an in-memory registry and disk: which values and files are listed and how
// they sort, what the approval values mean, what a switch writes, and the bulk switch-off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/action_table.hpp"
#include "core/utf.hpp"
#include "fakes/fake_files.hpp"
#include "fakes/fake_registry.hpp"
#include "fakes/fake_system.hpp"
#include "fakes/fake_wiring.hpp"
#include "server/frame.hpp"
#include "startup/module.hpp"
#include "startup/startup.hpp"
#include "status/status.hpp"

namespace raz::startup {
namespace {

using winapi::Root;

constexpr const char* kRunUser = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr const char* kRunMachine = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)";
constexpr const char* kRun32 = R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Run)";
constexpr const char* kApproved =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\)";
constexpr const char* kUserFolder =
    R"(C:\Users\ana\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup)";
constexpr const char* kCommonFolder =
    R"(C:\ProgramData\Microsoft\Windows\Start Menu\Programs\StartUp)";

std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += static_cast<char>(b);
    return out;
}

std::string utf16z(std::string_view text) {
    return toUtf16le(text) + std::string(2, '\0');
}

struct StartupWorld {
    fakes::FakeRegistry reg;
    fakes::FakeFiles disk;
    fakes::FakeSystem sys;

    StartupWorld() {
        sys.environment["APPDATA"] = R"(C:\Users\ana\AppData\Roaming)";
        sys.environment["ProgramData"] = R"(C:\ProgramData)";
    }
    void approval(Root root, const std::string& group, const std::string& name, std::uint32_t type,
                  const std::string& data) {
        ASSERT_TRUE(reg.set(root, kApproved + group, name, type, data));
    }
    std::vector<StartupItem> list() { return listStartup(reg, disk, sys); }
    std::vector<std::pair<std::string, std::string>> switchOff() {
        std::vector<std::pair<std::string, std::string>> lines;
        EXPECT_TRUE(desligarStartupSeguros(
            reg, disk, sys,
            [&](std::string_view k, std::string_view l) { lines.emplace_back(k, l); }));
        return lines;
    }
};

TEST(IsSafeStartup, FirstTokenRule) {
    const struct {
        const char* name;
        const char* cmd;
        bool safe;
    } cases[] = {
        {"OneDrive", R"(C:\Users\ana\AppData\Local\Microsoft\OneDrive\OneDrive.exe /background)",
         true},
        // The program's own file name counts, whatever the value is called.
        {"Sync", R"(C:\Users\ana\AppData\Local\Microsoft\OneDrive\OneDrive.exe /background)", true},
        // A quoted path with spaces: only its part before the first space is looked at, so the
        // program's folder and file are not seen.
        {"Musica", R"("C:\Program Files\Spotify\Spotify.exe" /minimized)", false},
        {"Spotify", R"("C:\Program Files\Spotify\Spotify.exe" /minimized)", true},
        {"Chat", R"("C:\Apps\Discord.exe")", true},
        // Folders are never looked at, only the last element.
        {"Chat", R"(C:\Apps\discord\Update.exe --processStart Discord.exe)", false},
        {"Loja", "D:/Games/Steam/steam.exe -silent", true},
        {"Loja", "D:steam.exe", true},
        {"Loja", R"(C:\Steam\)", true},
        {"Ferramenta", "\t  C:\\x\\tool.exe\u00a0steam", false},  // no-break space separates
        {"SPOTIFY", "", true},
        {"Bloco de notas", "", false},
        {"Bloco de notas", "   ", false},
        {"Knowledge base", R"(C:\kb.exe)", true},  // "edge" inside a word matches
        {"Audio", R"(C:\Windows\System32\RtkAudUService64.exe -background)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSafeStartup(c.name, c.cmd), c.safe) << c.name << " | " << c.cmd;
}

// Mouse, keyboard, headset and sound programs, by the same name-or-file rule; a heavy app that
// is not one of them is not.
TEST(IsDeviceStartup, PeripheralAndSoundPrograms) {
    const struct {
        const char* name;
        const char* cmd;
        bool device;
    } cases[] = {
        {"Razer Synapse", R"("C:\Program Files\Razer\Synapse3.exe")", true},
        {"LGHUB", R"("C:\Program Files\LGHUB\lghub.exe" --background)", true},
        {"Corsair", R"(C:\iCUE\iCUE.exe --autorun)", true},
        {"SteelSeriesGG", R"(C:\GG\SteelSeriesGG.exe -dataPath=x)", true},
        {"RtkAudUService", R"(C:\Windows\System32\RtkAudUService64.exe -background)", true},
        {"Ferramenta", R"(C:\x\NahimicSvc64.exe)", true},
        {"Discord", R"("C:\Apps\Discord.exe")", false},
        {"Steam", "D:/Games/Steam/steam.exe -silent", false},
        {"Adobe Creative Cloud", R"(C:\Adobe\Creative Cloud.exe)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isDeviceStartup(c.name, c.cmd), c.device) << c.name << " | " << c.cmd;
}

TEST(ApprovedOn, OnlyTheLowestBitOfABinaryValueSwitchesOff) {
    StartupWorld w;
    const struct {
        const char* name;
        std::uint32_t type;
        std::string data;
        bool on;
    } cases[] = {
        {"A02", winapi::kRegBinary, bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true},
        {"A03", winapi::kRegBinary, bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false},
        {"A06", winapi::kRegBinary, bytes({6, 0x10, 0x7a}), true},
        {"A07", winapi::kRegBinary, bytes({7}), false},
        {"Empty", winapi::kRegBinary, "", true},
        {"Dword", winapi::kRegDword, bytes({3, 0, 0, 0}), true},
        {"Text", winapi::kRegSz, utf16z("\x03"), true},
    };
    for (const auto& c : cases) w.approval(Root::CurrentUser, "Run", c.name, c.type, c.data);
    for (const auto& c : cases) EXPECT_EQ(approvedOn(w.reg, "HKCU", "Run", c.name), c.on) << c.name;
    EXPECT_TRUE(approvedOn(w.reg, "HKCU", "Run", "Missing"));
    // The hive word picks the hive, and the group the key.
    EXPECT_TRUE(approvedOn(w.reg, "HKLM", "Run", "A03"));
    EXPECT_TRUE(approvedOn(w.reg, "HKCU", "Run32", "A03"));
    EXPECT_FALSE(approvedOn(w.reg, "qualquer", "Run", "A03"));
    w.reg.refuse(Root::CurrentUser, std::string(kApproved) + "Run");
    EXPECT_TRUE(approvedOn(w.reg, "HKCU", "Run", "A03"));
}

TEST(ListStartup, EverySourceTextValuesAndFilesSortedByLowerCasedName) {
    StartupWorld w;
    w.reg.setString(Root::CurrentUser, kRunUser, "Zeta", R"(C:\z.exe)");
    w.reg.setString(Root::CurrentUser, kRunUser, "OneDrive",
                    R"("C:\Users\ana\AppData\Local\Microsoft\OneDrive\OneDrive.exe" /background)");
    ASSERT_TRUE(w.reg.set(Root::CurrentUser, kRunUser, "Ferramenta", winapi::kRegExpandSz,
                          utf16z(R"(%ProgramFiles%\Ferramenta\f.exe)")));
    w.reg.setDword(Root::CurrentUser, kRunUser, "Numero", 1);
    ASSERT_TRUE(w.reg.set(Root::CurrentUser, kRunUser, "Lista", winapi::kRegMultiSz,
                          toUtf16le("a.exe") + std::string(4, '\0')));
    ASSERT_TRUE(w.reg.set(Root::CurrentUser, kRunUser, "Bytes", winapi::kRegBinary, "ab"));
    w.reg.setString(Root::LocalMachine, kRunMachine, "_audio", R"(C:\Windows\audio.exe)");
    w.reg.setString(Root::LocalMachine, kRun32, "Ábaco", R"(C:\abaco.exe)");
    w.reg.setString(Root::LocalMachine, kRun32, "alpha", R"(C:\Steam\steam.exe -silent)");
    w.disk.file(std::string(kUserFolder) + R"(\Discord.lnk)");
    w.disk.file(std::string(kUserFolder) + R"(\DESKTOP.INI)");
    w.disk.folder(std::string(kUserFolder) + R"(\Subpasta)");
    w.disk.file(std::string(kCommonFolder) + R"(\desktop.ini)");
    w.disk.file(std::string(kCommonFolder) + R"(\backup.lnk)");
    w.approval(Root::CurrentUser, "StartupFolder", "Discord.lnk", winapi::kRegBinary, bytes({3}));
    w.approval(Root::LocalMachine, "Run32", "alpha", winapi::kRegBinary, bytes({7}));
    // The same name switched off in the other hive does not count.
    w.approval(Root::LocalMachine, "Run", "Zeta", winapi::kRegBinary, bytes({3}));

    const auto items = w.list();
    struct Want {
        std::string name, cmd, loc;
        bool enabled, safe;
    };
    const std::vector<Want> want = {
        {"_audio", R"(C:\Windows\audio.exe)", "HKLM|Run", true, false},
        {"alpha", R"(C:\Steam\steam.exe -silent)", "HKLM|Run32", false, true},
        {"backup.lnk", std::string(kCommonFolder) + R"(\backup.lnk)", "HKLM|StartupFolder", true,
         false},
        {"Discord.lnk", std::string(kUserFolder) + R"(\Discord.lnk)", "HKCU|StartupFolder", false,
         true},
        {"Ferramenta", R"(%ProgramFiles%\Ferramenta\f.exe)", "HKCU|Run", true, false},
        {"OneDrive", R"("C:\Users\ana\AppData\Local\Microsoft\OneDrive\OneDrive.exe" /background)",
         "HKCU|Run", true, true},
        {"Zeta", R"(C:\z.exe)", "HKCU|Run", true, false},
        {"Ábaco", R"(C:\abaco.exe)", "HKLM|Run32", true, false},
    };
    ASSERT_EQ(items.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(items[i].name, want[i].name) << i;
        EXPECT_EQ(items[i].cmd, want[i].cmd) << i;
        EXPECT_EQ(items[i].loc, want[i].loc) << i;
        EXPECT_EQ(items[i].enabled, want[i].enabled) << i;
        EXPECT_EQ(items[i].safe, want[i].safe) << i;
    }
}

TEST(ListStartup, UnreadableSourcesGiveNothing) {
    StartupWorld w;
    EXPECT_TRUE(w.list().empty());
    // Without a Run key that opens, "nothing" is "not read"; with one, it is no entries.
    EXPECT_FALSE(readStartup(w.reg, w.disk, w.sys).has_value());
    w.reg.setString(Root::LocalMachine, kRunMachine, "Gone", "g.exe");
    ASSERT_TRUE(w.reg.delValue(Root::LocalMachine, kRunMachine, "Gone"));
    const auto none = readStartup(w.reg, w.disk, w.sys);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    w.reg.setString(Root::CurrentUser, kRunUser, "Kept", "k.exe");
    w.reg.setString(Root::LocalMachine, kRunMachine, "Hidden", "h.exe");
    w.reg.refuse(Root::LocalMachine, kRunMachine);
    w.disk.file(std::string(kCommonFolder) + R"(\a.lnk)");
    w.disk.file(std::string(kUserFolder) + R"(\b.lnk)");
    w.sys.environment.erase("APPDATA");  // the folder would be a relative path
    for (std::size_t i = 0; i <= kMaxFolderEntries; ++i)
        w.disk.file(std::string(kCommonFolder) + "\\f" + std::to_string(i) + ".lnk");
    const auto items = w.list();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "Kept");
}

TEST(ToggleStartup, WritesTwelveBytesUnderTheHiveAndGroupOfTheLocation) {
    StartupWorld w;
    const std::string on = bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const std::string off = bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const struct {
        const char* loc;
        bool on;
        Root root;
        const char* group;
    } cases[] = {
        {"HKLM|Run32", false, Root::LocalMachine, "Run32"},
        {"HKCU|StartupFolder", true, Root::CurrentUser, "StartupFolder"},
        {"HKLM|StartupFolder", true, Root::LocalMachine, "StartupFolder"},
        {"HKCU|Run", false, Root::CurrentUser, "Run"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(toggleStartup(w.reg, "App", c.loc, c.on)) << c.loc;
        const auto v = w.reg.query(c.root, std::string(kApproved) + c.group, "App");
        ASSERT_TRUE(v) << c.loc;
        EXPECT_EQ(v->type, winapi::kRegBinary);
        EXPECT_EQ(v->data, c.on ? on : off) << c.loc;
    }
    // Switching back on rewrites the value; it is never deleted.
    ASSERT_TRUE(toggleStartup(w.reg, "App", "HKLM|Run32", true));
    EXPECT_EQ(w.reg.query(Root::LocalMachine, std::string(kApproved) + "Run32", "App")->data, on);

    // Only the five codes: any other sub-key of StartupApproved is never written.
    for (const char* loc : {"HKCU", "inventado|Run", "hklm|Run", "HKCU|a|b", "HKCU|Run|x",
                            "HKLM|..\\..\\Run", "HKCU|RunOnce", ""}) {
        const auto bad = toggleStartup(w.reg, "Novo", loc, false);
        ASSERT_FALSE(bad) << loc;
        EXPECT_EQ(bad.error().message, "local inválido");
    }
    for (const char* group : {"Run", "RunOnce", "a|b", "Run|x"})
        for (Root root : {Root::CurrentUser, Root::LocalMachine})
            EXPECT_FALSE(w.reg.query(root, std::string(kApproved) + group, "Novo")) << group;

    w.reg.refuse(Root::LocalMachine, std::string(kApproved) + "Run");
    const auto denied = toggleStartup(w.reg, "App", "HKLM|Run", false);
    ASSERT_FALSE(denied);
    EXPECT_FALSE(denied.error().message.empty());
}

TEST(DesligarStartupSeguros, SwitchesOffOnlyTheEnabledSafeOnesAndSaysSo) {
    StartupWorld w;
    w.reg.setString(Root::CurrentUser, kRunUser, "OneDrive",
                    R"(C:\Users\ana\AppData\Local\Microsoft\OneDrive\OneDrive.exe /background)");
    w.reg.setString(Root::CurrentUser, kRunUser, "Steam", R"(C:\Steam\steam.exe -silent)");
    w.reg.setString(Root::CurrentUser, kRunUser, "Audio", R"(C:\audio.exe)");
    w.reg.setString(Root::LocalMachine, kRunMachine, "Spotify", R"(C:\spotify.exe)");
    w.disk.file(std::string(kUserFolder) + R"(\Discord.lnk)");
    w.approval(Root::CurrentUser, "Run", "Steam", winapi::kRegBinary, bytes({3}));
    // The machine's approval key refuses writes: Spotify stays as it was and is not counted.
    w.reg.refuse(Root::LocalMachine, std::string(kApproved) + "Run");

    using Lines = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(w.switchOff(),
              (Lines{{"out", "Desligado: Discord.lnk"},
                     {"out", "Desligado: OneDrive"},
                     {"ok", "[OK] 2 programas desligados da inicialização."},
                     {"out",
                      "Eles não abrem mais junto com o Windows. Dá para religar na tela "
                      "Inicialização ou no Gerenciador de Tarefas > Inicializar."}}));
    const std::string off = bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(w.reg.query(Root::CurrentUser, std::string(kApproved) + "Run", "OneDrive")->data,
              off);
    EXPECT_EQ(
        w.reg.query(Root::CurrentUser, std::string(kApproved) + "StartupFolder", "Discord.lnk")
            ->data,
        off);
    EXPECT_FALSE(w.reg.query(Root::CurrentUser, std::string(kApproved) + "Run", "Audio"));
    EXPECT_EQ(w.reg.query(Root::CurrentUser, std::string(kApproved) + "Run", "Steam")->data,
              bytes({3}));

    EXPECT_EQ(w.switchOff(),
              (Lines{{"ok", "[OK] Nenhum programa dispensável está ligado na inicialização."}}));
}

// The module in a program of fakes: its routes behind the token, the step it gives the
// catalogue, and the status dropped after every switch.
struct StartupProgram : StartupWorld {
    fakes::FakePlatform platform{{.sys = &sys, .reg = &reg, .files = &disk, .fileQueries = &disk}};
    ProcessState state;
    run::ScriptFolder scripts{disk, R"(C:\app\s_1)", [] { return std::string(); }};
    Services services = platform.services(state, scripts);
    fakes::FakeWiring program{services, R"(C:\app)", [] { return server::json::object(); }};
    StartupModule module{services};
    int computed = 0;

    StartupProgram() {
        state.token = "0123456789abcdef0123456789abcdef";
        program.status.contribute("conta", [this] { return status::Dict(++computed); });
        module.join(program.wiring);
    }
    std::string call(const std::string& path, std::multimap<std::string, std::string> params) {
        server::Request req;
        req.path = path;
        req.params = std::move(params);
        req.params.emplace("t", state.token);
        server::Response res;
        program.router.dispatch(req, res);
        return res.body;
    }
    std::string written(Root root, const std::string& group, const std::string& name) {
        auto v = reg.query(root, kApproved + group, name);
        return v ? v->data : "(none)";
    }
};

TEST(StartupModule, ListRouteGivesNullWithoutEntriesAndRecordsInOrder) {
    StartupProgram p;
    EXPECT_EQ(p.call("/api/startup", {}), "{\"items\":null}\n");
    p.reg.setString(Root::CurrentUser, kRunUser, "Steam<&>", R"("C:\Steam\steam.exe" -silent)");
    p.approval(Root::CurrentUser, "Run", "Steam<&>", winapi::kRegBinary, bytes({3}));
    EXPECT_EQ(
        p.call("/api/startup", {}),
        R"({"items":[{"name":"Steam\u003c\u0026\u003e","cmd":"\"C:\\Steam\\steam.exe\" -silent",)"
        R"("loc":"HKCU|Run","enabled":false,"safe":true,"device":false}]})"
        "\n");
    server::Request anonymous;
    anonymous.path = "/api/startup";
    server::Response refused;
    p.program.router.dispatch(anonymous, refused);
    EXPECT_EQ(refused.status, 403);
}

TEST(StartupModule, ToggleRouteOnlyOneMeansOnAndEveryCallDropsTheStatus) {
    StartupProgram p;
    const std::string on = bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const std::string off = bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const struct {
        const char* on;  // nullptr: no "on" parameter
        const std::string& written;
    } cases[] = {{"1", on}, {"true", off}, {nullptr, off}, {"1 ", off}, {"", off}};
    p.reg.setString(Root::LocalMachine, kRun32, "Steam", R"(C:\Steam\steam.exe -silent)");
    for (const auto& c : cases) {
        std::multimap<std::string, std::string> q{{"name", "Steam"}, {"loc", "HKLM|Run32"}};
        if (c.on) q.emplace("on", c.on);
        (void)p.program.status.status();
        const int before = p.computed;
        EXPECT_EQ(p.call("/api/startup/toggle", q), "{\"ok\":true}\n");
        EXPECT_EQ(p.written(Root::LocalMachine, "Run32", "Steam"), c.written)
            << (c.on ? c.on : "(none)");
        (void)p.program.status.status();
        EXPECT_EQ(p.computed, before + 1);
    }
    (void)p.program.status.status();
    const int before = p.computed;
    EXPECT_EQ(p.call("/api/startup/toggle", {{"name", "Steam"}, {"loc", "HKCU"}, {"on", "1"}}),
              "{\"ok\":false,\"error\":\"local inválido\"}\n");
    (void)p.program.status.status();
    EXPECT_EQ(p.computed, before + 1);  // dropped even when nothing was written
}

// The switch acts only on an entry the listing finds at that location now: a name that is not
// there, or one listed under another location, writes nothing.
TEST(StartupModule, ToggleRouteSwitchesOnlyAnEntryFoundThere) {
    StartupProgram p;
    p.reg.setString(Root::CurrentUser, kRunUser, "Discord", R"(C:\Discord\Update.exe)");
    const struct {
        const char* name;
        const char* loc;
        const char* reply;
    } cases[] = {
        {"Nada", "HKCU|Run", "esse programa não está na inicialização; nada foi mudado"},
        {"Discord", "HKLM|Run", "esse programa não está na inicialização; nada foi mudado"},
        {"discord", "HKCU|Run", "esse programa não está na inicialização; nada foi mudado"},
        {"Discord", "HKCU|RunOnce", "local inválido"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p.call("/api/startup/toggle", {{"name", c.name}, {"loc", c.loc}}),
                  std::string("{\"ok\":false,\"error\":\"") + c.reply + "\"}\n")
            << c.name << " " << c.loc;
    }
    for (const char* group : {"Run", "RunOnce"}) {
        EXPECT_EQ(p.written(Root::CurrentUser, group, "Discord"), "(none)");
        EXPECT_EQ(p.written(Root::LocalMachine, group, "Discord"), "(none)");
        EXPECT_EQ(p.written(Root::CurrentUser, group, "Nada"), "(none)");
    }
    EXPECT_EQ(p.call("/api/startup/toggle", {{"name", "Discord"}, {"loc", "HKCU|Run"}}),
              "{\"ok\":true}\n");
    EXPECT_EQ(p.written(Root::CurrentUser, "Run", "Discord"),
              bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(StartupModule, GivesTheStepOfStartupOff) {
    StartupProgram p;
    p.reg.setString(Root::CurrentUser, kRunUser, "Discord", R"(C:\Discord\Update.exe)");
    std::vector<std::string> lines;
    actions::StartupSteps& steps = p.module;
    EXPECT_TRUE(steps.desligarStartupSeguros(
        [&](std::string_view, std::string_view l) { lines.emplace_back(l); }));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Desligado: Discord");
    EXPECT_EQ(p.written(Root::CurrentUser, "Run", "Discord"),
              bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace raz::startup
