// The tweak table against what ships: every tweak has its scripts in the archive, its status key
// (or none), its texts and its "O que muda"; a declared list names every change its script makes
// and nothing the script does not; a .reg file's list is exactly the file's values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "actions/tweak_table.hpp"
#include "actions/tweaks.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/fake_registry.hpp"
#include "fakes/fake_runner.hpp"
#include "fakes/fake_system.hpp"
#include "fakes/std_files.hpp"
#include "obf/obf.hpp"
#include "restore/ajustes.hpp"
#include "run/scripts.hpp"
#include "status/status.hpp"

namespace raz {
namespace {

namespace fs = std::filesystem;
using actions::kTweaks;

class TweakTable : public ::testing::Test {
  protected:
    fs::path dir = fs::temp_directory_path() /
                   ("raz_tweaks_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fakes::StdFiles files;
    std::unique_ptr<run::ScriptFolder> scripts;
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        scripts = std::make_unique<run::ScriptFolder>(files, pathText(dir / "s"),
                                                      [] { return obf::scriptsArchive(); });
        ASSERT_TRUE(scripts->extract());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string read(std::string_view relative) {
        std::ifstream in(fsPath(scripts->file(relative)), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    restore::ReadShipped shipped() {
        return [this](std::string_view p) { return restore::readRegFile(read(p)); };
    }
};

// The technical names of a declared list (third field of each line), lower-cased.
std::set<std::string> declaredNames(std::string_view list) {
    std::set<std::string> out;
    std::string_view rest = list;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const auto bar = line.rfind('|');
        std::string names = lowerText(line.substr(bar + 1));
        std::size_t at = 0;
        while (at < names.size()) {
            const auto sp = names.find(' ', at);
            const std::string word = names.substr(at, sp - at);
            if (!word.empty()) out.insert(word);
            if (sp == std::string::npos) break;
            at = sp + 1;
        }
    }
    return out;
}

// What a script changes, by the names it uses: the values of "reg add/delete", the options of
// "bcdedit /set|/deletevalue", the powercfg switches that change a plan, and the cmdlets that
// change something (functions the script defines itself left out).
std::set<std::string> changesInScript(const std::string& text, bool batch) {
    std::set<std::string> out;
    const std::string low = lowerText(text);
    std::istringstream lines(low);
    std::set<std::string> ownFunctions;
    static const std::regex fn(R"(^\s*function\s+([a-z0-9-]+))");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, fn)) ownFunctions.insert(m.str(1));
    }
    lines = std::istringstream(low);
    static const std::regex reg(R"(\breg\s+(?:add|delete)\b.*?/v\s+"?([^"\s]+))");
    static const std::regex bcd(R"(\bbcdedit\s+/(?:set|deletevalue)\s+\S+\s+(\S+))");
    static const std::regex power(
        R"(\bpowercfg\s+([-/](?:setactive|setacvalueindex|setdcvalueindex|duplicatescheme|changename|delete|hibernate)))");
    static const std::regex cmdlet(R"(\b((?:set|new|remove|disable|enable|clear)-[a-z]+)\b)");
    for (std::string line; std::getline(lines, line);) {
        const std::string trimmed(trimSpace(line));
        if (batch ? (trimmed.starts_with("rem") || trimmed.starts_with("::") ||
                     trimmed.starts_with("echo"))
                  : trimmed.starts_with("#"))
            continue;
        std::smatch m;
        if (batch) {
            if (std::regex_search(trimmed, m, reg)) out.insert(m.str(1));
            if (std::regex_search(trimmed, m, bcd)) out.insert(m.str(1));
            if (std::regex_search(trimmed, m, power)) {
                std::string sw = m.str(1);
                out.insert(sw);
            }
            continue;
        }
        for (std::sregex_iterator it(trimmed.begin(), trimmed.end(), cmdlet), end; it != end;
             ++it) {
            const std::string name = (*it)[1].str();
            if (!ownFunctions.count(name) && name != "new-object" && name != "set-strictmode")
                out.insert(name);
        }
    }
    return out;
}

TEST_F(TweakTable, EveryTweakHasItsScriptsStatusTextsAndWhatItChanges) {
    fakes::FakeRegistry reg;
    fakes::FakeRunner tools;
    fakes::FakeSystem sys;
    fakes::FakeClock clock;
    status::TweakStatus st(status::StatusDeps{reg, tools, sys, clock, {files, pathText(dir)}});
    const auto dict = *st.status();
    std::set<std::string_view> keys, ids;
    for (const auto& t : kTweaks) {
        EXPECT_TRUE(keys.insert(t.key).second) << t.key;
        EXPECT_TRUE(ids.insert(t.apply).second && ids.insert(t.undo).second) << t.key;
        for (auto script : {t.applyScript, t.undoScript}) {
            if (!script.empty()) {
                EXPECT_TRUE(fs::exists(fsPath(scripts->file(script)))) << script;
            }
        }
        if (!t.status.empty()) {
            EXPECT_TRUE(dict.contains(t.status)) << t.key;
        }
        EXPECT_FALSE(t.title.empty() || t.desc.empty() || t.riskNote.empty()) << t.key;
        EXPECT_TRUE(std::any_of(actions::kGroups.begin(), actions::kGroups.end(),
                                [&](const auto& g) { return g.id == t.group; }))
            << t.key;
        // High risk always asks with words of its own.
        if (t.risk == actions::Risk::Alto) {
            EXPECT_FALSE(t.ask.title.empty()) << t.key;
        }
    }
    const auto answer = restore::ajustesJson(reg, shipped(), {});
    ASSERT_EQ(answer["ajustes"].size(), kTweaks.size());
    for (const auto& a : answer["ajustes"])
        EXPECT_FALSE(a["muda"].empty()) << a["key"].get<std::string>();
}

// A batch file or PowerShell script changes exactly what its declared list names.
TEST_F(TweakTable, EachScriptChangesWhatItsListNamesAndNothingElse) {
    std::size_t checked = 0;
    auto check = [&](std::string_view key, std::string_view script, std::string_view list) {
        if (script.empty() || script.ends_with(".reg")) return;
        const std::string text = read(script);
        ASSERT_FALSE(text.empty()) << script;
        const auto named = declaredNames(list);
        for (const auto& change : changesInScript(text, script.ends_with(".bat")))
            EXPECT_TRUE(named.count(change))
                << key << ": " << script << " changes " << change << ", its list does not say";
        for (const auto& name : named)
            EXPECT_NE(lowerText(text).find(name), std::string::npos)
                << key << ": the list names " << name << ", " << script << " does not";
        ++checked;
    };
    for (const auto& t : kTweaks) {
        check(t.key, t.applyScript, t.applyChanges);
        check(t.key, t.undoScript, t.undoChanges);
    }
    EXPECT_EQ(checked, 15u);
    // The program's own PowerShell texts, the same way.
    for (const auto& [text, list] :
         {std::pair{std::string(actions::kCompressOff), actions::tweakOf("compress")->applyChanges},
          std::pair{std::string(actions::kCompressOn), actions::tweakOf("compress")->undoChanges},
          std::pair{actions::vmemScript("C:", 8192).value(),
                    actions::tweakOf("vmem")->applyChanges},
          std::pair{std::string(actions::kVmemAuto), actions::tweakOf("vmem")->undoChanges}}) {
        const auto named = declaredNames(list);
        for (const auto& change : changesInScript(text, false))
            EXPECT_TRUE(named.count(change)) << text << " changes " << change;
        for (const auto& name : named)
            EXPECT_NE(lowerText(text).find(name), std::string::npos) << name;
    }
}

// "O que muda" of a .reg side: every value of the file, in its order, with what this PC holds.
TEST_F(TweakTable, ARegSideListsExactlyTheFilesValuesBesideTheValueNow) {
    fakes::FakeRegistry reg;
    const std::string games =
        "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games";
    reg.setDword(winapi::Root::LocalMachine, games, "Priority", 2);
    const auto answer =
        restore::ajustesJson(reg, shipped(), {{{"jogos", 1700000000}}, {"jogos"}, {"jogos"}});
    const auto& jogos = answer["ajustes"][0];
    ASSERT_EQ(jogos["key"], "jogos");
    EXPECT_EQ(jogos["aplicadoEm"], 1700000000);
    EXPECT_EQ(jogos["antes"], true);
    std::vector<std::string> seen;
    for (const auto& c : jogos["muda"]) {
        EXPECT_EQ(c["onde"], "HKLM\\" + games);
        seen.push_back(c["nome"].get<std::string>() + "=" + c["valor"].get<std::string>() + " (" +
                       c["agora"].get<std::string>() + ")");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Priority=6 (2)", "Scheduling Category=\"High\" ((não existe))",
                        "SFIO Priority=\"High\" ((não existe))", "GPU Priority=8 ((não existe))"}));
    // Every .reg side lists as many lines as its file has values (and deleted keys).
    for (const auto& a : answer["ajustes"]) {
        const auto* t = actions::tweakOf(a["key"].get<std::string>());
        for (const auto& [script, side] :
             {std::pair{t->applyScript, "muda"}, std::pair{t->undoScript, "volta"}}) {
            if (!script.ends_with(".reg")) continue;
            const auto file = restore::readRegFile(read(script));
            ASSERT_TRUE(file) << script;
            std::size_t removedKeys = 0;
            for (const auto& k : file->keys) removedKeys += k.remove;
            EXPECT_EQ(a[side].size(), file->values.size() + removedKeys) << script;
        }
    }
}

}  // namespace
}  // namespace raz
