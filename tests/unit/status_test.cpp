#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "actions/markers.hpp"
#include "core/paths.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/fake_registry.hpp"
#include "fakes/fake_runner.hpp"
#include "fakes/fake_system.hpp"
#include "fakes/std_files.hpp"
#include "status/status.hpp"

namespace raz::status {
namespace {

namespace fs = std::filesystem;
using fakes::FakeRunner;
using winapi::Root;
constexpr auto HKLM = Root::LocalMachine;
constexpr auto HKCU = Root::CurrentUser;

constexpr const char* kUsbQuery = "/query SCHEME_CURRENT";
constexpr const char* kBcd = "bcdedit.exe /enum {current}";

std::size_t count(const FakeRunner& r, std::string_view text) {
    std::size_t n = 0;
    for (const auto& c : r.commands()) n += FakeRunner::lineOf(c).find(text) != std::string::npos;
    return n;
}

class StatusTest : public ::testing::Test {
  protected:
    fs::path dir = fs::temp_directory_path() /
                   ("raz_status_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fakes::FakeRegistry reg;
    FakeRunner tools;
    fakes::FakeSystem sys;
    fakes::FakeClock clock;
    std::int64_t since = 0;
    fakes::StdFiles files;
    TweakStatus st{StatusDeps{reg, tools, sys, clock, {files, pathText(dir / "app")}}};

    void SetUp() override {
        st.contribute("modojogo", [this] { return Dict(since); });
        fs::remove_all(dir);
        fs::create_directories(dir / "app");
        fs::create_directories(dir / "pd");
        sys.environment["ProgramData"] = pathText(dir / "pd");
        sys.memory = winapi::MemStatus{};
        sys.memory->TotalPhys = 16ull << 30;  // 16777216 KiB
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Dict fresh() {
        st.invalidate();
        return *st.status();
    }
    bool key(const char* k) { return fresh().at(k).get<bool>(); }
};

// Every key with its source set to the applied value.
void applyAll(fakes::FakeRegistry& reg, FakeRunner& tools, const fs::path& app) {
    auto dw = [&](Root r, const char* k, const char* n, std::uint32_t v) {
        reg.setDword(r, k, n, v);
    };
    dw(HKLM,
       "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games",
       "Priority", 6);
    dw(HKLM,
       "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution "
       "Options\\GTA5.exe\\PerfOptions",
       "CpuPriorityClass", 3);
    dw(HKLM, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile",
       "SystemResponsiveness", 0);
    dw(HKCU, "System\\GameConfigStore", "GameDVR_Enabled", 0);
    dw(HKLM, "SYSTEM\\CurrentControlSet\\Control", "SvcHostSplitThresholdInKB", 16777216);
    dw(HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
       "EnableTransparency", 0);
    dw(HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications",
       "GlobalUserDisabled", 1);
    dw(Root::Users,
       "S-1-5-20\\Software\\Microsoft\\Windows\\CurrentVersion\\DeliveryOptimization\\Settings",
       "DownloadMode", 0);
    reg.setString(HKCU, "Control Panel\\Accessibility\\StickyKeys", "Flags", "506");
    reg.setString(HKCU, "Control Panel\\Mouse", "MouseSpeed", "0");
    dw(HKLM, "SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers", "HwSchMode", 2);
    dw(HKLM, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management",
       "FeatureSettingsOverride", 3);
    dw(HKLM, "SYSTEM\\CurrentControlSet\\Services\\WerSvc", "Start", 4);
    dw(HKLM, "SOFTWARE\\Microsoft\\Windows\\Dwm", "OverlayTestMode", 5);
    dw(HKLM,
       "SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\HypervisorEnforcedCodeIntegrit"
       "y",
       "Enabled", 0);
    reg.setString(HKLM, "SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings",
                  "PauseUpdatesExpiryTime", "2099-01-01T00:00:00Z");
    dw(HKLM, "SYSTEM\\CurrentControlSet\\Control\\Power", "HibernateEnabled", 0);
    dw(HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Search", "BingSearchEnabled", 0);
    tools.on(FakeRunner::lineHas("/getactivescheme"),
             {"Power Scheme GUID: 4f52564f-0000-4000-8000-4f5256000001  (DAZ)"});
    tools.on(FakeRunner::lineHas(kUsbQuery), {"AC 0x00000000\nDC 0x00000001"});
    tools.on(FakeRunner::lineHas(kBcd), {"identifier {current}\ndisabledynamictick      Yes"});
    fakes::StdFiles disk;
    actions::setMarker({disk, pathText(app)}, "nic", true, 0);
    std::ofstream(app / "dns_backup.json") << "{}";
}

TEST_F(StatusTest, TwentyFourKeysAllOffOnAnUntouchedPc) {
    const Dict d = *st.status();
    const std::vector<std::string> keys = {
        "jogos",   "fivem",  "plano", "resposta", "gamedvr",  "ram",   "visual",   "bgapps",
        "entrega", "sticky", "mouse", "hags",     "latencia", "mitig", "servicos", "modojogo",
        "mpo",     "usb",    "nic",   "dns",      "vbs",      "wu",    "hiber",    "widgets"};
    ASSERT_EQ(d.size(), keys.size());
    for (const auto& k : keys) {
        ASSERT_TRUE(d.contains(k)) << k;
        if (k == "modojogo") {
            EXPECT_TRUE(d[k].is_number_integer());
            EXPECT_EQ(d[k], 0);
        } else {
            EXPECT_EQ(d[k], false) << k;
        }
    }
}

TEST_F(StatusTest, EveryKeyReadsItsSource) {
    applyAll(reg, tools, dir / "app");
    since = 1'700'000'123;
    const Dict d = fresh();
    for (const auto& [k, v] : d.items()) {
        if (k == "modojogo")
            EXPECT_EQ(v, 1'700'000'123);
        else
            EXPECT_EQ(v, true) << k;
    }
    // The three tools were asked once each.
    EXPECT_EQ(count(tools, "/getactivescheme"), 1u);
    EXPECT_EQ(count(tools, kUsbQuery), 1u);
    EXPECT_EQ(count(tools, kBcd), 1u);
}

TEST_F(StatusTest, RamThresholdBounds) {
    const char* ctl = "SYSTEM\\CurrentControlSet\\Control";
    struct Case {
        std::uint64_t totalKiB;
        std::optional<std::uint32_t> value;
        bool on;
    } cases[] = {
        // 0.97 m = 16273899.52 and 1.03 m = 17280532.48, m the installed KiB
        {16777216, 16777216, true},      {16777216, 16273900, true},
        {16777216, 16273899, false},     {16777216, 17280532, true},
        {16777216, 17280533, false},     {16777216, 17616077, false},  // 5% above
        {3670016, 3670016, false},  // the Windows default never counts
        {16777216, std::nullopt, false},
    };
    for (const auto& c : cases) {
        sys.memory->TotalPhys = c.totalKiB << 10;
        ASSERT_TRUE(reg.delValue(HKLM, ctl, "SvcHostSplitThresholdInKB"));
        if (c.value) reg.setDword(HKLM, ctl, "SvcHostSplitThresholdInKB", *c.value);
        EXPECT_EQ(key("ram"), c.on) << c.totalKiB << " " << c.value.value_or(0);
    }
    reg.setDword(HKLM, ctl, "SvcHostSplitThresholdInKB", 16777216);
    sys.memory.reset();  // memory unknown: nothing matches
    EXPECT_FALSE(key("ram"));
}

TEST_F(StatusTest, StickyOnlyAsTheText506) {
    const char* k = "Control Panel\\Accessibility\\StickyKeys";
    reg.setDword(HKCU, k, "Flags", 506);
    EXPECT_FALSE(key("sticky"));
    reg.setString(HKCU, k, "Flags", "5060");
    EXPECT_FALSE(key("sticky"));
    reg.setString(HKCU, k, "Flags", "506");
    EXPECT_TRUE(key("sticky"));
    ASSERT_TRUE(reg.set(HKCU, k, "Flags", winapi::kRegExpandSz,
                        std::string("5\0"
                                    "0\0"
                                    "6\0\0\0",
                                    8)));
    EXPECT_TRUE(key("sticky"));
}

TEST_F(StatusTest, WindowsUpdatePauseMustLieAhead) {
    const char* k = "SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings";
    const std::int64_t now = clock.nowUnix();  // 2023-11-14T22:13:20Z
    ASSERT_EQ(now, 1'700'000'000);
    struct Case {
        const char* text;
        bool on;
    } cases[] = {
        {"2023-11-14T22:13:21Z", true},
        {"2023-11-14T22:13:20Z", false},
        {"2023-11-14T22:13:19Z", false},
        {"2023-11-21T22:13:20", false},
        {"", false},
        {"2023-11-21 22:13:20Z", false},
        {"2023-02-30T10:00:00Z", false},
        {"2023-11-21T24:00:00Z", false},
        {"2099-12-31T23:59:59Z", true},
        {" 2099-12-31T23:59:59Z", false},
    };
    for (const auto& c : cases) {
        reg.setString(HKLM, k, "PauseUpdatesExpiryTime", c.text);
        EXPECT_EQ(key("wu"), c.on) << c.text;
    }
    reg.setDword(HKLM, k, "PauseUpdatesExpiryTime", 1);
    EXPECT_FALSE(key("wu"));
}

TEST_F(StatusTest, VbsNeedsHvciOffAndNoVirtualizationSecurity) {
    const char* hvci =
        "SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\HypervisorEnforcedCodeIntegrit"
        "y";
    const char* dg = "SYSTEM\\CurrentControlSet\\Control\\DeviceGuard";
    struct Case {
        std::optional<std::uint32_t> enabled, vbs;
        bool vbsIsText;
        bool on;
    } cases[] = {
        {std::nullopt, std::nullopt, false, false},
        {0, std::nullopt, false, true},
        {0, 0, false, true},
        {0, 1, false, false},
        {0, 1, true, true},  // not a readable DWORD
        {1, std::nullopt, false, false},
        {std::nullopt, 0, false, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(reg.delValue(HKLM, hvci, "Enabled"));
        ASSERT_TRUE(reg.delValue(HKLM, dg, "EnableVirtualizationBasedSecurity"));
        if (c.enabled) reg.setDword(HKLM, hvci, "Enabled", *c.enabled);
        if (c.vbs && c.vbsIsText)
            reg.setString(HKLM, dg, "EnableVirtualizationBasedSecurity", "1");
        else if (c.vbs)
            reg.setDword(HKLM, dg, "EnableVirtualizationBasedSecurity", *c.vbs);
        EXPECT_EQ(key("vbs"), c.on) << c.enabled.value_or(9) << " " << c.vbs.value_or(9);
    }
}

TEST_F(StatusTest, LatencyReadsPortugueseAndEnglishBcdedit) {
    struct Case {
        const char* output;
        bool on;
    } cases[] = {
        {"Identificador           {current}\r\ndisabledynamictick      Sim\r\n", true},
        {"identifier              {current}\r\nDisableDynamicTick      Yes\r\n", true},
        {"disabledynamictick      No", false},
        {"disabledynamictick      Não", false},
        {"disabledynamictickYes", false},
        {"", false},
    };
    for (const auto& c : cases) {
        FakeRunner t;
        t.on(FakeRunner::lineHas(kBcd), {c.output});
        TweakStatus s{StatusDeps{reg, t, sys, clock, {files, pathText(dir / "app")}}};
        EXPECT_EQ(s.status()->at("latencia"), c.on) << c.output;
    }
}

// Tools can print anything, at any length: megabytes of white space or digits are read
// without a regular expression's recursion per character (which would end the process).
TEST_F(StatusTest, HugeToolOutputIsReadSafely) {
    const std::string blanks(4 << 20, ' ');
    FakeRunner t;
    t.on(FakeRunner::lineHas(kBcd), {"disabledynamictick" + blanks + "yes"});
    t.on(FakeRunner::lineHas("/getactivescheme"),
         {std::string(4 << 20, 'a') + " 4f52564f-0000-4000-8000-4f5256000001"});
    t.on(FakeRunner::lineHas("/query"), {std::string(4 << 20, '0') + " 0x00000000 0x00000001"});
    TweakStatus s{StatusDeps{reg, t, sys, clock, {files, pathText(dir / "app")}}};
    const auto d = *s.status();
    EXPECT_EQ(d.at("latencia"), true);
    EXPECT_EQ(d.at("plano"), true);
    EXPECT_EQ(d.at("usb"), true);
}

TEST_F(StatusTest, PlanUsbNicDnsAndGameModeRules) {
    tools.on("powercfg.exe",
             FakeRunner::cannotStart("O sistema não pode encontrar o arquivo especificado."));
    EXPECT_FALSE(key("plano"));  // powercfg could not run
    EXPECT_FALSE(key("usb"));
    tools.on(FakeRunner::lineHas("/getactivescheme"), {"GUID: 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c "
                                                       "4f52564f-0000-4000-8000-4f5256000001"});
    EXPECT_FALSE(key("plano"));  // only the first GUID counts
    actions::setMarker({files, pathText(dir / "app")}, "nic", true, 0);
    EXPECT_TRUE(key("nic"));
    // The old place counts no more; the app data folder's copy does.
    fs::create_directories(dir / "pd" / "DAZ");
    std::ofstream(dir / "pd" / "DAZ" / "dns_backup.json") << "{}";
    EXPECT_FALSE(key("dns"));
    std::ofstream(dir / "app" / "dns_backup.json") << "{}";
    EXPECT_TRUE(key("dns"));
    // Keys of other parts are theirs: without the contribution there is no such key.
    TweakStatus alone{StatusDeps{reg, tools, sys, clock, {files, pathText(dir / "app")}}};
    EXPECT_FALSE(alone.status()->contains("modojogo"));
}

// The status only asks: every tool it runs gets the short limit, so a stuck one holds the
// status (and every page waiting for it) for seconds, not for ever.
TEST_F(StatusTest, ToolsRunWithTheQueryLimit) {
    applyAll(reg, tools, dir / "app");
    fresh();
    st.bcdCurrent();
    const auto cmds = tools.commands();
    EXPECT_GE(cmds.size(), 3u);  // the power plan, USB suspend, boot configuration
    for (const auto& c : cmds) EXPECT_EQ(c.limit, run::kQueryLimit) << FakeRunner::lineOf(c);
}

TEST_F(StatusTest, StatusIsCachedForThreeSeconds) {
    const char* k = "SOFTWARE\\Microsoft\\Windows\\Dwm";
    auto first = st.status();
    reg.setDword(HKLM, k, "OverlayTestMode", 5);
    clock.advance(1'000);
    EXPECT_EQ(st.status(), first);  // the same dictionary, the change unseen
    clock.advance(1'999);
    EXPECT_EQ(st.status(), first);
    clock.advance(1);
    auto second = st.status();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->at("mpo"), true);
    ASSERT_TRUE(reg.delValue(HKLM, k, "OverlayTestMode"));
    st.invalidate();
    EXPECT_EQ(st.status()->at("mpo"), false);
    EXPECT_EQ(first->at("mpo"), false);  // a dictionary handed out never changes
}

TEST_F(StatusTest, BootConfigurationIsReadAtMostOnceAMinute) {
    tools.on(FakeRunner::lineHas(kBcd), {"DisableDynamicTick Yes\r\n"});
    st.status();
    for (int i = 0; i < 20; ++i) {
        clock.advance(3'000);  // every status is computed afresh
        st.status();
    }
    EXPECT_EQ(count(tools, kBcd), 1u);  // 60 s exactly: still fresh
    EXPECT_EQ(count(tools, "/getactivescheme"), 21u);
    clock.advance(1);
    EXPECT_EQ(st.bcdCurrent(), "disabledynamictick yes\r\n");
    EXPECT_EQ(count(tools, kBcd), 2u);
    st.invalidate();
    EXPECT_EQ(st.bcdCurrent(), "disabledynamictick yes\r\n");
    EXPECT_EQ(count(tools, kBcd), 3u);
}

TEST_F(StatusTest, ConcurrentReadersAndInvalidationsShareOneComputation) {
    applyAll(reg, tools, dir / "app");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                auto d = st.status();
                EXPECT_EQ(d->at("jogos"), true);
                if ((i + t) % 5 == 0) st.invalidate();
                if (i % 7 == 0) st.bcdCurrent();
            }
        });
    }
    for (auto& th : threads) th.join();
    // Without the lock many threads would compute at once; with it, never more than the
    // invalidations allow.
    EXPECT_LE(count(tools, "/getactivescheme"), 8u * 5u + 1u);
}

}  // namespace
}  // namespace raz::status
