// The accents of the shipped scripts' lines: put back line by line with what the script filled
// in kept as printed, and a table in step with what the scripts print.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "obf/obf.hpp"
#include "run/lines.hpp"
#include "run/tar.hpp"
#include "run/wording.hpp"

namespace raz::run {
namespace {

TEST(ScriptWording, KnownLinesGetTheirAccentsAndKeepWhatTheScriptFilledIn) {
    const struct {
        const char* printed;
        const char* shown;
    } cases[] = {
        {"Memoria instalada: 16384 MB.", "Memória instalada: 16.384 MB."},
        // The path is the PC's, even where it reads like a word of the table.
        {R"(A copia do DNS anterior nao pode ser lida: C:\Users\usuario\Temp\dns.json)",
         R"(A cópia do DNS anterior não pôde ser lida: C:\Users\usuario\Temp\dns.json)"},
        {R"(Nao foi possivel apagar a copia do DNS feita agora (C:\P\DAZ\d.json): Acesso (negado).)",
         R"(Não foi possível apagar a cópia do DNS feita agora (C:\P\DAZ\d.json): Acesso (negado).)"},
        {"Ethernet 2: o adaptador nao existe mais; ignorado.",
         "Ethernet 2: o adaptador não existe mais; ignorado."},
        {"Memoria instalada:  MB.", "Memória instalada:  MB."},  // an empty part is a part
        // Lines of no entry, and near misses, are left as they are.
        {"Plano de desempenho ativado.", "Plano de desempenho ativado."},
        {"Memoria instalada: 16384 MB. E mais", "Memoria instalada: 16384 MB. E mais"},
        {"Hibernacao desligada", "Hibernacao desligada"},
        {"A operacao nao foi concluida.", "A operacao nao foi concluida."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(scriptWording(c.printed), c.shown) << c.printed;

    std::vector<std::pair<std::string, std::string>> got;
    const Emitter emit = withWording(
        [&got](std::string_view kind, std::string_view line) { got.emplace_back(kind, line); });
    emit("out", "Hibernacao ligada.");
    emit("info", "Hibernacao ligada.");
    emit("ok", "[OK] Hibernacao ligada.");
    EXPECT_EQ(
        got, (std::vector<std::pair<std::string, std::string>>{{"out", "Hibernação ligada."},
                                                               {"info", "Hibernacao ligada."},
                                                               {"ok", "[OK] Hibernacao ligada."}}));
}

// What the shipped .bat and .ps1 files print, each line with "*" where the script fills in a
// variable: the texts of "echo" and "Write-Output".
std::vector<std::string> printedLines() {
    const auto tar = gunzip(obf::scriptsArchive(), 64u << 20);
    EXPECT_TRUE(tar);
    if (!tar) return {};
    static const std::regex echo(R"(^\s*echo (.*)$)", std::regex::icase);
    static const std::regex write(R"re(^\s*Write-Output (['"])(.*)\1$)re");
    static const std::regex batVar(R"(%~[a-z]*[0-9]|%[A-Za-z_]+%)");
    static const std::regex psVar(R"(\$\{[^}]*\}|\$[A-Za-z_][A-Za-z_0-9]*)");
    std::vector<std::string> out;
    TarReader reader(*tar);
    while (true) {
        auto entry = reader.next();
        EXPECT_TRUE(entry);
        if (!entry || !*entry) break;
        const std::string& name = (*entry)->name;
        const bool bat = name.ends_with(".bat"), ps1 = name.ends_with(".ps1");
        if (!bat && !ps1) continue;
        std::vector<std::string> fileLines;
        LineSplitter split;
        split.feed((*entry)->data, [&fileLines](std::string_view l) { fileLines.emplace_back(l); });
        for (const std::string& line : fileLines) {
            std::smatch m;
            if (bat && std::regex_match(line, m, echo) && m.str(1) != "off") {
                out.push_back(std::regex_replace(m.str(1), batVar, "*"));
            } else if (ps1 && std::regex_match(line, m, write)) {
                // "$(...)" may hold parentheses of its own.
                std::string text = m.str(2), flat;
                for (std::size_t i = 0; i < text.size(); ++i) {
                    if (text.compare(i, 2, "$(") != 0) {
                        flat += text[i];
                        continue;
                    }
                    int depth = 0;
                    for (; i < text.size(); ++i) {
                        if (text[i] == '(') ++depth;
                        if (text[i] == ')' && --depth == 0) break;
                    }
                    flat += '*';
                }
                out.push_back(std::regex_replace(flat, psVar, "*"));
            }
        }
    }
    return out;
}

// A script line as a pattern: its "*" stand for anything (a table entry's own "*" included).
std::regex patternOf(std::string_view line) {
    std::string re;
    for (const char c : line) {
        if (c == '*') {
            re += ".*";
        } else {
            if (std::string_view(R"(\^$.|?+()[]{}/)").find(c) != std::string_view::npos) re += '\\';
            re += c;
        }
    }
    return std::regex(re);
}

std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (const char c : std::string(text) + " ") {
        if (c == ' ' || std::string_view(".,;:()\"*").find(c) != std::string_view::npos) {
            if (!word.empty()) out.push_back(lowerText(word));
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

TEST(ScriptWording, TheTableIsInStepWithWhatTheScriptsPrint) {
    const auto lines = printedLines();
    ASSERT_GT(lines.size(), 40u);
    // The words the table gives accents to.
    std::set<std::string> unaccented;
    for (const Wording& w : wordings()) {
        SCOPED_TRACE(std::string(w.printed));
        EXPECT_TRUE(std::all_of(w.printed.begin(), w.printed.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
        EXPECT_EQ(std::count(w.printed.begin(), w.printed.end(), '*'),
                  std::count(w.shown.begin(), w.shown.end(), '*'));
        const auto printed = wordsOf(w.printed), shown = wordsOf(w.shown);
        ASSERT_EQ(printed.size(), shown.size());
        bool differs = false;
        for (std::size_t i = 0; i < printed.size(); ++i)
            if (printed[i] != shown[i]) {
                unaccented.insert(printed[i]);
                differs = true;
            }
        EXPECT_TRUE(differs);
        // No entry for a line no script prints any more.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&w](const std::string& line) {
            return std::regex_match(std::string(w.printed), patternOf(line));
        }));
    }
    EXPECT_TRUE(unaccented.contains("nao"));
    // Every line with such a word has its entry.
    for (const auto& line : lines) {
        const auto words = wordsOf(line);
        if (std::none_of(words.begin(), words.end(),
                         [&](const std::string& word) { return unaccented.contains(word); }))
            continue;
        const auto wordings = run::wordings();
        EXPECT_TRUE(std::any_of(wordings.begin(), wordings.end(), [&line](const Wording& w) {
            return std::regex_match(std::string(w.printed), patternOf(line));
        })) << line;
    }
}

TEST(NumeroPt, GroupsThousandsWithDotsAndKeepsTheSign) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {24099, "24.099"},
        {-1234567, "-1.234.567"},
        {INT64_MIN, "-9.223.372.036.854.775.808"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(numeroPt(n), text) << n;
}

}  // namespace
}  // namespace raz::run
