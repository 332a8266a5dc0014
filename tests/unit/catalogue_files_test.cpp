// Every script the catalogue runs is in the archive the program carries, and every action id
// and status key the page uses exists in the program: a typo on either side would ship a dead
// button.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <tuple>

#include "actions/catalogue.hpp"
#include "actions/markers.hpp"
#include "actions/module.hpp"
#include "actions/tool_shortcuts.hpp"
#include "core/paths.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/fake_files.hpp"
#include "fakes/fake_registry.hpp"
#include "fakes/fake_runner.hpp"
#include "fakes/fake_sysparams.hpp"
#include "fakes/fake_system.hpp"
#include "fakes/fake_wiring.hpp"
#include "fakes/std_files.hpp"
#include "gamemode/module.hpp"
#include "games/module.hpp"
#include "measure/module.hpp"
#include "monitor/module.hpp"
#include "obf/obf.hpp"
#include "server/frame.hpp"
#include "startup/module.hpp"
#include "status/status.hpp"

namespace raz {
namespace {

namespace fs = std::filesystem;
using fakes::FakeRunner;

struct Program : ::testing::Test {
    fs::path dir = fs::temp_directory_path() /
                   ("raz_catfiles_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    FakeRunner tools;
    fakes::FakeRegistry reg;
    fakes::FakeSystem sys;
    fakes::FakeSysParams params;
    fakes::FakeClock clock;
    ProcessState state;
    fakes::StdFiles files;
    fakes::FakeFiles disk;
    std::unique_ptr<run::ScriptFolder> scripts;

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        state.appDir = pathText(dir);
        state.scriptDir = pathText(dir / "s");
        scripts = std::make_unique<run::ScriptFolder>(files, state.scriptDir,
                                                      [] { return obf::scriptsArchive(); });
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The script file a command runs, when it runs one of ours.
std::string scriptOfCommand(const run::Command& c) {
    if (c.program == "reg.exe" && c.args.size() == 2) return c.args[1];
    const std::string ps = FakeRunner::scriptOf(c);
    if (ps.ends_with(".ps1")) return ps;
    static const std::regex bat(R"rx(& "([^"]+\.bat)" /silent)rx");
    std::smatch m;
    const std::string line = FakeRunner::lineOf(c);
    if (std::regex_search(line, m, bat)) return m.str(1);
    return {};
}

TEST_F(Program, EveryScriptTheCatalogueRunsIsShipped) {
    ASSERT_TRUE(scripts->extract());
    actions::StepDeps env{tools, *scripts, reg, sys, params, clock, {files, state.appDir}};
    actions::ActionTable registry;
    fakes::FakeParts parts;
    actions::addCatalogue(registry, env, parts.deps());
    // Markers set, so "desfazer" reaches its marked scripts too.
    for (const char* m : {"dns", "wu", "widgets", "nic", "vbs", "hiber"})
        actions::setMarker(env.appData, m, true, clock.nowUnix());
    std::set<std::string> ran;
    for (const auto& [id, steps] : registry.table()) {
        const auto before = tools.commands().size();
        for (const auto& s : steps) (void)s.fn([](std::string_view, std::string_view) {});
        const auto cmds = tools.commands();
        for (auto i = before; i < cmds.size(); ++i)
            if (auto f = scriptOfCommand(cmds[i]); !f.empty()) ran.insert(f);
    }
    // Every shipped script is run by some action, but the two cleanup batch files: their
    // folders are emptied by the program's own walk, and they delete nothing.
    EXPECT_EQ(ran.size(), 42u);
    for (const char* f : {"Limpar temporarios.bat", "Limpar cache do FiveM.bat"})
        EXPECT_TRUE(std::none_of(ran.begin(), ran.end(), [f](const std::string& r) {
            return r.ends_with(f);
        })) << f;
    for (const auto& f : ran) EXPECT_TRUE(fs::exists(fsPath(f))) << f;
}

#ifndef _WIN32
// The page's sources, read where the tests were built from (the native build only: the
// Windows build's tests run under Wine, where the source tree has another name).
std::string readPageSources() {
    std::string all;
    for (const auto& e :
         fs::recursive_directory_iterator(fs::path(RAZ_SOURCE_DIR) / "web" / "src")) {
        const auto ext = e.path().extension();
        if (ext != ".ts" && ext != ".tsx") continue;
        std::ifstream in(e.path(), std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), {});
        all += '\n';
    }
    return all;
}

std::set<std::string> captures(const std::string& text, const std::string& pattern) {
    std::set<std::string> out;
    const std::regex re(pattern);
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
        out.insert((*it)[1].str());
    return out;
}

TEST_F(Program, EveryIdAndStatusKeyThePageUsesExists) {
    const std::string page = readPageSources();
    ASSERT_FALSE(page.empty());
    // Action ids: the tweaks' apply and undo ids, the ids of bundles, tasks and tools, and
    // every literal id handed to the runner.
    std::set<std::string> ids = captures(page, R"((?:apply|undo): '([a-z0-9_]+)')");
    for (const char* list : {"bundles", "tasks", "tools"}) {
        const auto start = page.find(std::string("export const ") + list);
        ASSERT_NE(start, std::string::npos) << list;
        const auto end = page.find("\n];", start);
        for (const auto& id : captures(page.substr(start, end - start), R"(\bid: '([a-z0-9_]+)')"))
            ids.insert(id);
    }
    for (const auto& id : captures(page, R"(runner\.run\('([a-z0-9_]+)')")) ids.insert(id);
    // Status keys: tweaks that say the status reports them, and keys read by name.
    std::set<std::string> keys =
        captures(page, R"(key: '([a-z0-9_]+)',(?:[^}](?!key: ))*?status: true)");
    for (const auto& k : captures(page, R"(reported\(reading, '([a-z0-9_]+)'\))")) keys.insert(k);
    // The tweaks' ids and keys come from the program itself ("/api/ajustes"): what is left are
    // the page's own (bundles, tasks, tools, Game Mode).
    EXPECT_GE(ids.size(), 25u);
    EXPECT_GE(keys.size(), 1u);

    const fakes::FakePlatform platform{{.sys = &sys,
                                        .reg = &reg,
                                        .clock = &clock,
                                        .runner = &tools,
                                        .params = &params,
                                        .files = &files,
                                        .fileQueries = &disk}};
    const Services services = platform.services(state, *scripts);
    fakes::FakeWiring program{services, state.appDir};
    // Every part that gives what the page runs or reads.
    startup::StartupModule startup(services);
    monitor::MonitorModule monitor(services, startup.entries());
    games::GamesModule games(services, monitor.openPrograms());
    gamemode::GameModeModule gameMode(services, games.discovery(), monitor);
    fakes::FakeParts parts;
    actions::ActionsModule module(services, gameMode, startup, games, parts);
    measure::MeasureModule measure(services);
    for (Module* m :
         std::initializer_list<Module*>{&startup, &monitor, &games, &gameMode, &module, &measure})
        m->join(program.wiring);
    const auto dict = *program.status.status();

    for (const auto& id : ids) {
        const bool known =
            program.actions.stepsFor(id).has_value() || actions::toolShortcuts().count(id) != 0;
        EXPECT_TRUE(known) << "the page runs \"" << id << "\", which the program does not know";
    }
    for (const auto& k : keys)
        EXPECT_TRUE(dict.contains(k)) << "the page reads status \"" << k << "\", never reported";
}

#endif

}  // namespace
}  // namespace raz
