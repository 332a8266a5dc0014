#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

// A fake clock that tells each heartbeat check what time it is: the window's side.
class TickingClock final : public Clock {
  public:
    std::function<void(std::int64_t nowMs)> onSleep;
    std::int64_t nowUnixMs() override { return inner_.nowUnixMs(); }
    std::int64_t nowMs() override { return inner_.nowMs(); }
    void sleepMs(std::int64_t ms) override {
        inner_.sleepMs(ms);
        if (onSleep) onSleep(inner_.nowUnixMs());
    }

  private:
    fakes::FakeClock inner_{1'000'000'000'000};
};

// The stream the page holds open, not the page's throttled timers, says whether the window
// is there: a minimized window whose calls stopped long ago keeps the program, and one that
// goes ends it within seconds, stream closed or silent.
TEST(Heartbeat, AnOpenStreamKeepsTheProgramAndItsEndEndsIt) {
    constexpr std::int64_t kTenMinutes = 600'000;
    struct Case {
        const char* name;
        // What the window does at each check, given the time since it opened.
        std::function<void(WindowPresence&, int id, std::int64_t sinceOpenMs, std::int64_t now)>
            window;
        std::int64_t endsAfterMin, endsAfterMax;
    } cases[] = {
        {"closed after ten minutes",
         [](WindowPresence& p, int id, std::int64_t since, std::int64_t now) {
             if (since < kTenMinutes) p.wrote(id, now);
             if (since == kTenMinutes) p.closed(id, now);
         },
         kTenMinutes + app::kWindowGoneMs, kTenMinutes + app::kWindowGoneMs + app::kCheckEveryMs},
        {"page said bye after ten minutes (the stream still open)",
         [](WindowPresence& p, int id, std::int64_t since, std::int64_t now) {
             if (since < kTenMinutes) p.wrote(id, now);
             if (since == kTenMinutes) p.left("page-1", now);
         },
         kTenMinutes + app::kWindowGoneMs, kTenMinutes + app::kWindowGoneMs + app::kCheckEveryMs},
        {"open but silent from the start", [](WindowPresence&, int, std::int64_t, std::int64_t) {},
         kStreamStaleMs, kStreamStaleMs + app::kCheckEveryMs},
        {"another page's bye does not count",
         [](WindowPresence& p, int id, std::int64_t since, std::int64_t now) {
             if (since < kTenMinutes) p.wrote(id, now);
             if (since == 60'000) p.left("page-2", now);
             if (since == kTenMinutes) p.closed(id, now);
         },
         kTenMinutes + app::kWindowGoneMs, kTenMinutes + app::kWindowGoneMs + app::kCheckEveryMs},
    };
    for (const auto& c : cases) {
        TickingClock clock;
        ProcessState state;
        const auto opened = clock.nowUnixMs();
        state.lastPing = clock.nowUnix();  // and never again: the page's timers are asleep
        const int id = state.presence.opened("page-1", opened);
        clock.onSleep = [&](std::int64_t now) { c.window(state.presence, id, now - opened, now); };
        const auto idle = app::heartbeatLoop(state, clock, opened);
        const auto after = clock.nowUnixMs() - opened;
        EXPECT_GT(after, c.endsAfterMin) << c.name;
        EXPECT_LE(after, c.endsAfterMax) << c.name;
        EXPECT_TRUE(idle.owns_lock()) << c.name;
    }
}

TEST(Heartbeat, AReloadedPageKeepsTheProgram) {
    TickingClock clock;
    ProcessState state;
    const auto opened = clock.nowUnixMs();
    int id = state.presence.opened("page-1", opened);
    clock.onSleep = [&](std::int64_t now) {
        const auto since = now - opened;
        if (since == 60'000) {  // reload: bye, the old stream ends, the new page opens its own
            state.presence.left("page-1", now);
            state.presence.closed(id, now);
            id = state.presence.opened("page-2", now + 1'500);
        } else if (since < 120'000) {
            state.presence.wrote(id, now);
        } else if (since == 120'000) {
            state.presence.closed(id, now);
        }
    };
    (void)app::heartbeatLoop(state, clock, opened);
    EXPECT_GT(clock.nowUnixMs() - opened, 120'000);
}

// The window went in the middle of an action: the program waits for the action, then ends.
TEST(Heartbeat, DoesNotEndWhileTheRunLockIsHeld) {
    // Real time here: the loop runs on its own thread while the test holds the lock.
    TickingClock clock;
    ProcessState state;
    const auto opened = clock.nowUnixMs();
    state.lastPing = clock.nowUnix();
    std::unique_lock<std::mutex> action(state.runLock);
    std::atomic<bool> ended{false};
    std::atomic<std::int64_t> checksWhileHeld{0};
    clock.onSleep = [&](std::int64_t) {
        if (!ended) ++checksWhileHeld;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    };
    std::thread loop([&] {
        const auto idle = app::heartbeatLoop(state, clock, opened);
        ended = idle.owns_lock();
    });
    while (checksWhileHeld < 2'000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(ended);  // long past the 25-second rule (2000 checks of 2 s), still waiting
    action.unlock();
    loop.join();
    EXPECT_TRUE(ended);
}

// Automatic Game Mode on: the closed window leaves the program in the notification area
// until "Sair", which switches Game Mode back first; with the option off it ends as before.
TEST(Heartbeat, WithoutItsWindowTheProgramStaysWhileTheOptionHoldsAndEndsAtSair) {
    TickingClock clock;
    ProcessState state;
    const auto opened = clock.nowUnixMs();
    const int id = state.presence.opened("page-1", opened);
    bool option = true, quit = false;
    std::vector<std::string> seen;  // what the program did, in order
    std::int64_t sinceClose = -1;
    clock.onSleep = [&](std::int64_t now) {
        const auto since = now - opened;
        if (since < 60'000) state.presence.wrote(id, now);
        if (since == 60'000) state.presence.closed(id, now);
        if (since == 3'600'000) quit = true;  // an hour later, "Sair"
        sinceClose = since - 60'000;
    };
    const app::Lifetime life{
        .stayWithoutWindow = [&] { return option; },
        .awayChanged = [&](bool away) { seen.push_back(away ? "icon" : "no icon"); },
        .quitAsked = [&] { return quit; },
        .beforeEnd = [&] { seen.push_back("Game Mode back"); },
    };
    const auto idle = app::heartbeatLoop(state, clock, opened, life);
    EXPECT_EQ(sinceClose, 3'600'000 - 60'000);
    EXPECT_EQ(seen, (std::vector<std::string>{"icon", "Game Mode back", "no icon"}));
    EXPECT_TRUE(idle.owns_lock());

    // "Abrir" brings a window back: the icon goes, and the window's end is the end again
    // once the option is off.
    TickingClock again;
    ProcessState st2;
    const auto o2 = again.nowUnixMs();
    int stream = st2.presence.opened("page-1", o2);
    seen.clear();
    option = true;
    quit = false;
    again.onSleep = [&](std::int64_t now) {
        const auto since = now - o2;
        if (since == 10'000) st2.presence.closed(stream, now);
        if (since == 100'000) stream = st2.presence.opened("page-2", now);  // "Abrir"
        if (since > 100'000 && since < 200'000) st2.presence.wrote(stream, now);
        if (since == 150'000) option = false;
        if (since == 200'000) st2.presence.closed(stream, now);
    };
    (void)app::heartbeatLoop(st2, again, o2, life);
    EXPECT_EQ(seen, (std::vector<std::string>{"icon", "no icon", "Game Mode back"}));
    EXPECT_GT(again.nowUnixMs() - o2, 200'000 + app::kWindowGoneMs);
    EXPECT_LE(again.nowUnixMs() - o2, 200'000 + app::kWindowGoneMs + app::kCheckEveryMs);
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
              "--disable-features=Translate,msEdgeSidebarV2,IntensiveWakeUpThrottling "
              "--disable-extensions");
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
