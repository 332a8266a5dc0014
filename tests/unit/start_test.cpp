// The start sequence of the whole program over the fakes: every way out, with its message and
// what it leaves on disk, and a full run whose window calls the server once.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <regex>

#include "core/paths.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/fake_desktop.hpp"
#include "fakes/fake_files.hpp"
#include "fakes/fake_processes.hpp"
#include "fakes/fake_registry.hpp"
#include "fakes/fake_runner.hpp"
#include "fakes/fake_sysparams.hpp"
#include "fakes/fake_system.hpp"
#include "fakes/fake_wiring.hpp"
#include "fakes/fake_writes.hpp"
#include "fakes/std_files.hpp"
#include "main/app.hpp"
#include "main/tray.hpp"
#include "obf/obf.hpp"
#include "server/json.hpp"

namespace raz::app {
namespace {

namespace fs = std::filesystem;

// A clock whose first sleep (the first heartbeat check) runs a callback: the window's calls.
class WindowClock final : public Clock {
  public:
    std::function<void()> firstSleep;
    std::int64_t nowUnixMs() override { return inner_.nowUnixMs(); }
    std::int64_t nowMs() override { return inner_.nowMs(); }
    void sleepMs(std::int64_t ms) override {
        if (auto f = std::exchange(firstSleep, nullptr)) f();
        inner_.sleepMs(ms);
    }

  private:
    fakes::FakeClock inner_;
};

class StartTest : public ::testing::Test {
  public:
    fs::path dir = fs::temp_directory_path() /
                   ("raz_start_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fakes::FakeSystem sys;
    fakes::FakeRegistry reg;
    fakes::FakeRunner runner;
    fakes::FakeSysParams params;
    WindowClock clock;
    fakes::StdFiles files;
    fakes::FakeFiles disk;
    fakes::FakeProcesses procs;
    fakes::FakeDesktop desktop;
    fakes::FakeWrites writes{disk};
    fakes::FakePlatform fake{{.sys = &sys,
                              .reg = &reg,
                              .clock = &clock,
                              .runner = &runner,
                              .params = &params,
                              .files = &files,
                              .fileQueries = &disk,
                              .procs = &procs,
                              .desktop = &desktop,
                              .writes = &writes}};
    const Platform& platform = fake.platform;
    StartOptions options{[](const std::string&) { return true; }};

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        sys.environment["LOCALAPPDATA"] = pathText(dir);
        sys.environment["ProgramFiles(x86)"] = "C:\\PF86";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path appDir() const { return dir / "RAZ Edevuradov"; }
    std::vector<std::string> leftOver() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(appDir(), ec))
            names.push_back(pathText(e.path().filename()));
        return names;
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& [caption, text] : sys.boxes) {
            EXPECT_EQ(caption, "RAZ Edevuradov");
            out.push_back(text);
        }
        return out;
    }
};

TEST_F(StartTest, NotElevatedRelaunchesAndSaysSoOnlyWhenTheRelaunchFails) {
    sys.admin = false;
    EXPECT_EQ(App(platform, options).run(), 0);
    ASSERT_EQ(sys.shellCalls.size(), 1u);
    EXPECT_EQ(sys.shellCalls[0].verb, "runas");
    EXPECT_EQ(sys.shellCalls[0].file, sys.exe);
    EXPECT_TRUE(sys.boxes.empty());

    sys.shellExecOk = false;
    EXPECT_EQ(App(platform, options).run(), 0);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{
                              "O RAZ Edevuradov precisa de permissão de administrador para "
                              "funcionar."});
    EXPECT_FALSE(fs::exists(appDir()));
}

// The notification area as the program uses it: what it was asked, and a running copy to
// hand a second start to.
struct FakeTray final : Tray {
    bool made = true;
    bool runningCopy = false;
    int handedOver = 0;
    TrayEvents events;
    bool start(TrayEvents e) override {
        events = std::move(e);
        return made;
    }
    void showIcon(const std::string&) override {}
    void hideIcon() override {}
    bool handOver() override {
        ++handedOver;
        return runningCopy;
    }
};

TEST_F(StartTest, SecondCopyHandsOverOrSaysSoAndTouchesNothing) {
    sys.otherInstance = true;
    fs::create_directories(appDir() / "s_0123456789ab");
    EXPECT_EQ(App(platform, options).run(), 0);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"O RAZ Edevuradov já está aberto."});
    EXPECT_EQ(leftOver(), std::vector<std::string>{"s_0123456789ab"});

    // With a running copy that answers, it opens its window and nothing is said here.
    sys.boxes.clear();
    FakeTray tray;
    tray.runningCopy = true;
    StartOptions withTray = options;
    withTray.tray = &tray;
    EXPECT_EQ(App(platform, withTray).run(), 0);
    EXPECT_EQ(tray.handedOver, 1);
    EXPECT_TRUE(sys.boxes.empty());
    EXPECT_FALSE(tray.events.open);  // this copy started nothing of its own
    tray.runningCopy = false;
    EXPECT_EQ(App(platform, withTray).run(), 0);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"O RAZ Edevuradov já está aberto."});
    EXPECT_EQ(leftOver(), std::vector<std::string>{"s_0123456789ab"});
}

TEST_F(StartTest, FailuresOnceTheScriptFolderIsChosenRemoveIt) {
    struct Case {
        const char* name;
        std::function<void(StartTest&)> arrange;
        const char* message;
    } cases[] = {
        {"damaged scripts", [](StartTest& t) { t.options.scriptsArchive = [] { return "x"; }; },
         "Não foi possível preparar os arquivos:\ngzip: dados inválidos"},
        {"no listener", [](StartTest& t) { t.options.listenHost = "256.0.0.1"; },
         "Não foi possível iniciar: porta local indisponível"},
        {"no window", [](StartTest& t) { t.sys.startOk = false; },
         "Não foi possível abrir a janela: O sistema não pode encontrar o arquivo especificado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sys.boxes.clear();
        options.scriptsArchive = obf::scriptsArchive;
        options.listenHost = "127.0.0.1";
        sys.startOk = true;
        fs::remove_all(appDir());
        c.arrange(*this);
        App app(platform, options);
        EXPECT_EQ(app.run(), 0);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{c.message});
        EXPECT_FALSE(fs::exists(fsPath(app.state().scriptDir)));
    }
}

TEST_F(StartTest, AFullRunServesTheWindowAndCleansUpAtTheEnd) {
    fs::create_directories(appDir() / "s_oldcrashed00" / "sub");  // left by a crashed run
    std::string info, ping, scriptDirDuringRun;
    bool scriptsThere = false;
    // Distinct draws: the token, the folder's tail, the window's code, the second window's.
    sys.randomSource = std::string(16, '\x01') + std::string(6, '\x02') + std::string(16, '\x03') +
                       std::string(16, '\x04');
    FakeTray tray;
    options.tray = &tray;
    std::string reopened, oldCode, newCode;
    App app(platform, options);
    clock.firstSleep = [&] {
        ASSERT_EQ(sys.started.size(), 1u);
        std::smatch m;
        const std::string line = sys.started[0].second;
        // The address carries the one-time code, never the token.
        ASSERT_TRUE(std::regex_search(
            line, m, std::regex(R"(--app=http://127\.0\.0\.1:(\d+)/\?c=([0-9a-f]{32}) )")))
            << line;
        EXPECT_EQ(line.find(app.state().token), std::string::npos);
        httplib::Client client("127.0.0.1", std::stoi(m.str(1)));
        auto session = client.Get(("/api/sessao?c=" + m.str(2)).c_str());
        ASSERT_TRUE(session);
        const std::string token = server::json::parse(session->body).at("token");
        auto res = client.Get(("/api/info?t=" + token).c_str());
        ASSERT_TRUE(res);
        info = res->body;
        auto denied = client.Get("/api/ping?t=wrong");
        ASSERT_TRUE(denied);
        ping = std::to_string(denied->status) + " " + denied->body;
        // A window opened again (the notification area's "Abrir", a second start) gets a code
        // of its own: the first one stays spent, the new one gives the same token once.
        ASSERT_TRUE(tray.events.open);
        tray.events.open();
        ASSERT_EQ(sys.started.size(), 2u);
        std::smatch again;
        const std::string second = sys.started[1].second;
        ASSERT_TRUE(std::regex_search(second, again, std::regex(R"(/\?c=([0-9a-f]{32}) )")));
        EXPECT_NE(again.str(1), m.str(2));
        oldCode = std::to_string(client.Get(("/api/sessao?c=" + m.str(2)).c_str())->status);
        auto fresh = client.Get(("/api/sessao?c=" + again.str(1)).c_str());
        ASSERT_TRUE(fresh);
        newCode = server::json::parse(fresh->body).value("token", "");
        reopened = std::to_string(client.Get(("/api/sessao?c=" + again.str(1)).c_str())->status);
        EXPECT_EQ(newCode, token);
        scriptDirDuringRun = app.state().scriptDir;
        scriptsThere = fs::exists(fsPath(joinPath(scriptDirDuringRun, "1 - Limpeza")));
    };
    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(sys.secured);  // children and DLLs from the system folder, from the start
    EXPECT_TRUE(sys.boxes.empty());
    EXPECT_TRUE(scriptsThere);
    EXPECT_EQ(ping, "403 forbidden\n");
    EXPECT_EQ(oldCode, "403");
    EXPECT_EQ(reopened, "403");  // the second window's code is spent by its exchange too
    const auto d = server::json::parse(info);
    EXPECT_EQ(d.at("admin"), true);
    // Every status key, including those other parts contribute.
    EXPECT_EQ(d.at("status").size(), 24u) << info;
    EXPECT_EQ(d.at("status").at("modojogo"), 0);
    // The crashed run's folder went at the start, this run's at the end; the window's profile
    // was made (to be closed) before the window opened.
    EXPECT_EQ(leftOver(), std::vector<std::string>{"janela"});
}

}  // namespace
}  // namespace raz::app
