#include <gtest/gtest.h>

#include "fakes/fake_clock.hpp"
#include "fakes/fake_registry.hpp"
#include "fakes/fake_system.hpp"
#include "main/heartbeat.hpp"
#include "main/window.hpp"
#include "winapi/cmdline.hpp"

namespace raz {
namespace {

TEST(Heartbeat, StrictGraceSilenceAndUpdateRules) {
    const std::int64_t opened = 1'000'000'000;  // ms
    const std::int64_t ping = opened / 1000;    // set just before the window opened
    struct Case {
        std::int64_t afterOpenMs;
        std::int64_t pingSec;
        bool update;
        bool ends;
    } cases[] = {
        {40'000, ping, false, false},       // 40 s exactly: still in the grace
        {40'001, ping, false, true},        // past the grace, silent for 40 s
        {60'000, ping + 35, false, false},  // 25 s of silence exactly
        {60'001, ping + 35, false, true},
        {10'000, ping, true, true},  // an applied update ends after 8 s
        {8'000, ping, true, false},
        {5'000, ping, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::heartbeatExpired(opened + c.afterOpenMs, opened, c.pingSec, c.update),
                  c.ends)
            << c.afterOpenMs << " " << c.pingSec;
    }
}

TEST(Heartbeat, LoopEndsAtFirstCheckPastTheGraceWithoutCalls) {
    fakes::FakeClock clock(1'000'000'000'000);
    ProcessState state;
    state.lastPing = clock.nowUnix();
    const auto opened = clock.nowUnixMs();
    app::heartbeatLoop(state, clock, opened);
    EXPECT_EQ(clock.nowUnixMs() - opened, 42'000);
}

TEST(Heartbeat, ByeEndsAboutEightSecondsLater) {
    fakes::FakeClock clock(1'000'000'000'000);
    ProcessState state;
    const auto opened = clock.nowUnixMs();
    clock.advance(60'000);
    state.lastPing = clock.nowUnix() - 17;  // what "/api/bye" leaves
    const auto bye = clock.nowUnixMs();
    app::heartbeatLoop(state, clock, opened);
    EXPECT_GT(clock.nowUnixMs() - bye, 8'000);
    EXPECT_LE(clock.nowUnixMs() - bye, 10'000);
}

TEST(CommandLine, WindowsQuotingRules) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"with space", "\"with space\""},
        {"a\"b", "\"a\\\"b\""},
        {"C:\\dir with\\", "\"C:\\dir with\\\\\""},
        {"back\\slash", "back\\slash"},
        {"x\\\"y", "\"x\\\\\\\"y\""},
    };
    for (const auto& c : cases) EXPECT_EQ(winapi::quoteArg(c.in), c.out) << c.in;
}

class BrowserTest : public ::testing::Test {
  protected:
    fakes::FakeSystem sys;
    fakes::FakeRegistry reg;
    std::set<std::string> files;
    app::ExistsFn exists = [this](const std::string& p) { return files.count(p) != 0; };

    void SetUp() override {
        sys.programFilesFolder = "C:\\PF";
        sys.programFilesX86Folder = "C:\\PF86";
        // What a program without elevation can set: never where a browser comes from.
        sys.environment = {{"ProgramFiles(x86)", "C:\\U\\Mine86"},
                           {"ProgramFiles", "C:\\U\\Mine"},
                           {"LOCALAPPDATA", "C:\\U\\Local"}};
    }
    void setAppPath(const std::string& path) {
        reg.setString(winapi::Root::LocalMachine,
                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe", "",
                      path);
    }
};

TEST_F(BrowserTest, CandidatesAreMachineWideInstallsOnly) {
    const std::vector<std::string> base = {"C:\\PF86\\Microsoft\\Edge\\Application\\msedge.exe",
                                           "C:\\PF\\Microsoft\\Edge\\Application\\msedge.exe",
                                           "C:\\PF\\Google\\Chrome\\Application\\chrome.exe",
                                           "C:\\PF86\\Google\\Chrome\\Application\\chrome.exe"};
    EXPECT_EQ(app::browserCandidates(sys, reg), base);
    // The App Paths entry counts only where it points into Program Files.
    const struct {
        const char* appPath;
        bool taken;
    } cases[] = {{"", false},
                 {"D:\\Edge\\msedge.exe", false},
                 {"C:\\U\\Local\\Microsoft\\Edge\\Application\\msedge.exe", false},
                 {"C:\\PFX\\msedge.exe", false},
                 {"C:\\PF\\..\\U\\msedge.exe", false},
                 {"C:\\PF", false},
                 {"C:\\PF\\Edge Dev\\msedge.exe", true},
                 {"c:\\pf86\\microsoft\\edge\\application\\msedge.exe", true}};
    for (const auto& c : cases) {
        setAppPath(c.appPath);
        auto want = base;
        if (c.taken) want.insert(want.begin() + 2, c.appPath);
        EXPECT_EQ(app::browserCandidates(sys, reg), want) << c.appPath;
    }
    // Without the known folders there is nothing to try (an empty base would be relative).
    sys.programFilesFolder.clear();
    sys.programFilesX86Folder.clear();
    EXPECT_TRUE(app::browserCandidates(sys, reg).empty());
}

TEST_F(BrowserTest, PerUserBrowsersAreNeverStarted) {
    files = {"C:\\U\\Local\\Microsoft\\Edge\\Application\\msedge.exe",
             "C:\\U\\Local\\Google\\Chrome\\Application\\chrome.exe",
             "C:\\U\\Mine\\Microsoft\\Edge\\Application\\msedge.exe"};
    EXPECT_EQ(app::findBrowser(sys, reg, exists), "");
    files.insert("C:\\PF\\Google\\Chrome\\Application\\chrome.exe");
    EXPECT_EQ(app::findBrowser(sys, reg, exists),
              "C:\\PF\\Google\\Chrome\\Application\\chrome.exe");
}

TEST_F(BrowserTest, OpenWindowStartsTheBrowserWithSevenArguments) {
    files = {"C:\\PF86\\Microsoft\\Edge\\Application\\msedge.exe"};
    ASSERT_TRUE(app::openWindow(sys, reg, exists, "C:\\U\\Local\\RAZ Edevuradov",
                                "http://127.0.0.1:5000/?t=ab"));
    ASSERT_EQ(sys.started.size(), 1u);
    EXPECT_EQ(sys.started[0].second,
              "C:\\PF86\\Microsoft\\Edge\\Application\\msedge.exe "
              "--app=http://127.0.0.1:5000/?t=ab "
              "\"--user-data-dir=C:\\U\\Local\\RAZ Edevuradov\\janela\" --no-first-run "
              "--no-default-browser-check --window-size=1220,800 "
              "--disable-features=Translate,msEdgeSidebarV2 --disable-extensions");
}

// Without a machine-wide browser the page opens in the player's default browser as the player,
// never elevated; without a desktop shell to ask, the player is shown the address to copy.
TEST_F(BrowserTest, NoBrowserOpensThePageAsThePlayerOrShowsItsAddress) {
    EXPECT_TRUE(app::openWindow(sys, reg, exists, "C:\\x", "http://127.0.0.1:1/?t=z"));
    EXPECT_EQ(sys.userOpened, std::vector<std::string>{"http://127.0.0.1:1/?t=z"});
    EXPECT_TRUE(sys.boxes.empty());
    sys.userOpenOk = false;
    EXPECT_TRUE(app::openWindow(sys, reg, exists, "C:\\x", "http://127.0.0.1:1/?t=z"));
    ASSERT_EQ(sys.boxes.size(), 1u);
    EXPECT_NE(sys.boxes[0].second.find("http://127.0.0.1:1/?t=z"), std::string::npos);
    EXPECT_TRUE(sys.shellCalls.empty());
    EXPECT_TRUE(sys.started.empty());
}

TEST(RandHex, TwoLowerCaseDigitsPerByteHighNibbleFirst) {
    fakes::FakeSystem sys;
    sys.randomSource = std::string("\x00\x0f\xf0\xab\xff", 5);
    EXPECT_EQ(winapi::randHex(sys, 5), "000ff0abff");
}

}  // namespace
}  // namespace raz
