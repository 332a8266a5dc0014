// Command building, output decoding and line splitting, and the runner's behaviour table
// over the scripted fake.
#include <gtest/gtest.h>

#include <set>

#include "core/utf.hpp"
#include "fakes/fake_runner.hpp"
#include "fakes/reference_lines.hpp"
#include "fakes/runner_cases.hpp"
#include "run/command.hpp"
#include "run/decode.hpp"
#include "run/lines.hpp"
#include "run/noise.hpp"
#include "run/psencode.hpp"

namespace raz::run {
namespace {

using fakes::FakeRunner;

// Runs the shared table of runner behaviour against the fake. The callbacks turn a row into a
// scripted reply and the command that triggers it, so the same checks need to know nothing about
// how the fake is set up.
class FakeRunnerBehaviour : public ::testing::TestWithParam<testing::RunnerCase> {
  protected:
    // Declared before `t`, which is built from it and whose callbacks add rules to it.
    FakeRunner fake;
    testing::RunnerUnderTest t{
        fake,
        [this](const testing::RunnerCase& c) {
            FakeRunner::Reply reply{c.output, c.exitCode};
            reply.hangs = c.hangs;
            // The rule is added while the command is being built, so it is in place before the
            // check runs that command.
            fake.on(std::string(c.name) + ".exe", reply);
            return hidden(std::string(c.name) + ".exe", {"/x"});
        },
        [](const testing::RunnerCase& c) {
            return std::pair{std::string(c.name) + ".exe", std::vector<std::string>{}};
        },
        [this] {
            fake.on("missing.exe", FakeRunner::cannotStart(
                                       "O sistema não pode encontrar o arquivo especificado."));
            return hidden("missing.exe", {});
        }};
};

TEST_P(FakeRunnerBehaviour, Holds) {
    testing::checkRunnerCase(t, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, FakeRunnerBehaviour, ::testing::ValuesIn(testing::runnerCases()),
                         testing::runnerCaseName);

// TEST_F runs this once, not once per row. There is no parameter here, so nothing it reaches may
// call GetParam.
TEST_F(FakeRunnerBehaviour, StartFailure) {
    testing::checkStartFailure(t);
}

// Rules are tried from the newest back. "reg.exe query" fits both the first and the second rule
// and gets the second's answer; "reg.exe add" fits only the first, which ignores case and the
// folder.
TEST(FakeRunner, RecordsCommandsAndTheLatestMatchingRuleAnswers) {
    FakeRunner run;
    run.on("REG.EXE", {"primeira\r\n"});
    run.on(FakeRunner::lineHas("query"), {"segunda\r\n"});
    // Matches the script's text, although the command itself carries it encoded.
    run.on(FakeRunner::scriptHas("Get-CimInstance"), {"42\r\n"});
    EXPECT_EQ(run.outputOf(hidden("C:\\Windows\\System32\\reg.exe", {"add", "X"})), "primeira\r\n");
    EXPECT_EQ(run.outputOf(hidden("reg.exe", {"query", "HKCU\\X"})), "segunda\r\n");
    EXPECT_EQ(runPS(run, "(Get-CimInstance Win32_OperatingSystem).Version"), "42");
    EXPECT_EQ(run.outputOf(hidden("tasklist.exe", {})), "");  // otherwise: nothing, code 0
    const auto seen = run.commands();
    // The tasklist command had no rule and is recorded all the same.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(FakeRunner::lineOf(seen[1]), "reg.exe query HKCU\\X");
    EXPECT_EQ(FakeRunner::scriptOf(seen[2]), "(Get-CimInstance Win32_OperatingSystem).Version");
    EXPECT_EQ(FakeRunner::scriptOf(psFile("C:\\s", "a.ps1")), "C:\\s\\a.ps1");
}

// cmd.exe gets one ready-made command line, because its quoting has to arrive exactly as written;
// PowerShell gets an argument list and leaves the command line empty.
TEST(Command, Builders) {
    const Command c = cmdLine("\"C:\\s_1\\a b.bat\" arg");
    EXPECT_EQ(c.program, "cmd.exe");
    // With /s, cmd removes just the first and the last quote, so the inner pair around the path
    // with a space survives. chcp runs first so that the output comes as UTF-8.
    EXPECT_EQ(c.commandLine, "cmd.exe /d /s /c \"chcp 65001 >nul & \"C:\\s_1\\a b.bat\" arg\"");

    const Command ps = psCmd("Get-Date");
    EXPECT_EQ(ps.program, "powershell.exe");
    EXPECT_TRUE(ps.commandLine.empty());
    EXPECT_EQ(ps.args,
              (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                                        "Bypass", "-EncodedCommand", "RwBlAHQALQBEAGEAdABlAA=="}));
    EXPECT_EQ(psFile("C:\\s_1", "4 - Windows\\x.ps1").args.back(), "C:\\s_1\\4 - Windows\\x.ps1");
    EXPECT_EQ(hidden("taskkill.exe", {"/F"}).args, std::vector<std::string>{"/F"});
}

TEST(Command, LimitsAndTheTimeOutMessage) {
    using namespace std::chrono_literals;
    // A builder called without a limit uses the short one; long actions have to ask for more.
    for (const Command& c : {hidden("x.exe", {}), cmdLine("x"), psCmd("x"), psFile("C:\\s", "x")})
        EXPECT_EQ(c.limit, kQueryLimit) << c.program;
    EXPECT_EQ(cmdLine("x", kActionLimit).limit, kActionLimit);
    EXPECT_EQ(psFile("C:\\s", "x", 5s).limit, 5s);
    // The limit must also survive the helpers that build and run in one call, so it is read back
    // from the recorded commands.
    FakeRunner run;
    (void)runPS(run, "$x", kActionLimit);
    (void)run.sysRun("shutdown.exe", {}, 3s);
    EXPECT_EQ(run.commands().at(0).limit, kActionLimit);
    EXPECT_EQ(run.commands().at(1).limit, 3s);

    // The message keeps only the program's file name and picks the largest unit that fits evenly:
    // 15 minutes as "min", 30 seconds as "s", and 1500 ms stays in ms because it is not a whole
    // number of seconds.
    EXPECT_EQ(timeoutError("C:\\Windows\\System32\\powercfg.exe", kQueryLimit).message,
              "powercfg.exe não terminou em 30 s e foi encerrado");
    EXPECT_EQ(timeoutError("powershell.exe", kActionLimit).message,
              "powershell.exe não terminou em 15 min e foi encerrado");
    EXPECT_EQ(timeoutError("cmd.exe", 1500ms).message,
              "cmd.exe não terminou em 1500 ms e foi encerrado");
}

// One, two and three letters make 2, 4 and 6 bytes of UTF-16, which covers the Base64 endings with
// one, two and no padding signs.
TEST(Command, ScriptEncoding) {
    EXPECT_EQ(encodeScript(""), "");
    EXPECT_EQ(encodeScript("a"), "YQA=");
    EXPECT_EQ(encodeScript("ab"), "YQBiAA==");
    EXPECT_EQ(encodeScript("abc"), "YQBiAGMA");
    EXPECT_EQ(encodeScript("😀"), "PdgA3g==");  // a surrogate pair, low byte first
    for (std::string s : {"", "a", "Write-Output 'Configuração ✓ 😀'\r\n$x = \"a\" + '\"'"})
        EXPECT_EQ(decodeScript(encodeScript(s)), s);
    EXPECT_EQ(decodeScript("YQ=="), std::nullopt);  // one byte: not UTF-16
    // The asterisk is outside the Base64 alphabet, so the whole text is refused.
    EXPECT_EQ(decodeScript("Y*A="), std::nullopt);
}

TEST(Command, DecodeReadsInvalidUtf8AsCodePage850) {
    EXPECT_EQ(decode("Configuração ✓ 😀"), "Configuração ✓ 😀");
    // 0x87 can only continue a UTF-8 sequence, and none has begun, so the text is read as code
    // page 850.
    EXPECT_EQ(decode("Configura\x87\xC6o"), "Configuração");
    struct {
        unsigned char byte;
        const char* text;
    } table[] = {{0x80, "Ç"},      {0x9F, "ƒ"}, {0xA0, "á"}, {0xA2, "ó"},     {0xB0, "░"},
                 {0xB5, "Á"},      {0xC6, "ã"}, {0xC7, "Ã"}, {0xD5, "ı"},     {0xE0, "Ó"},
                 {0xF0, "\u00AD"}, {0xF2, "‗"}, {0xFE, "■"}, {0xFF, "\u00A0"}};
    // Each byte stands alone and is 0x80 or above, which is never valid UTF-8, so every row takes
    // the code page path.
    for (const auto& row : table)
        EXPECT_EQ(decode(std::string(1, static_cast<char>(row.byte))), row.text) << int(row.byte);
    // One invalid byte turns the whole text to code page 850, valid sequences included.
    EXPECT_EQ(decode("\xC3\xA7 \xFF"), "├º \u00A0");
    // All 256 byte values, zero and control characters included, must come out as valid UTF-8.
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_TRUE(isValidUtf8(decode(all)));
}

TEST(Command, Noise) {
    // Blank includes the no-break and the ideographic space, and the phrases match without regard
    // to case or to missing accents, even with the dotted capital I.
    for (const char* line :
         {"", "   \t ", "\u00A0\u3000", "Pressione qualquer tecla para continuar. . .",
          "Press any key to continue . . .", "PRESS ANY KEY", "Página de código ativa: 850",
          "PÁGINA DE CÓDIGO ATIVA: 850", "Pagina de codigo ativa", "PRESSİONE uma tecla",
          "Active code page: 65001", "  Pedindo permissao de administrador..."})
        EXPECT_TRUE(isNoise(line)) << line;
    // These come close to the phrases but are not noise; a looser match would swallow real output.
    for (const char* line : {"Configuração concluída", "A operação foi concluída com êxito.",
                             "pressionar", "página", "codigo"})
        EXPECT_FALSE(isNoise(line)) << line;
}

// Both separators count, trailing ones are skipped, and a path of separators alone has no name.
TEST(Command, FileNames) {
    struct {
        const char* path;
        const char* name;
    } names[] = {{"C:\\s\\1 - Limpeza\\a.bat", "a.bat"},
                 {"C:/s/b.ps1", "b.ps1"},
                 {"dir\\sub\\\\", "sub"},
                 {"a/b\\c", "c"},
                 {"x", "x"},
                 {"", ""},
                 {"\\", ""}};
    for (const auto& n : names) EXPECT_EQ(nomeArq(n.path), n.name) << n.path;
}

TEST(Command, RunPSTrimsAndDropsTheByteOrderMark) {
    struct {
        std::string output, text;
    } table[] = {{" \r\n\xEF\xBB\xBF  valor \r\n", "valor"},
                 {"\xEF\xBB\xBF", ""},
                 {"ab", "ab"},
                 {"\xEF\xBB", "\xEF\xBB"},  // not a mark: read as code page 850
                 {"Configura\x87\xC6o\r\n", "Configuração"}};
    for (const auto& row : table) {
        FakeRunner run;
        run.on("powershell.exe", {row.output});
        // The expected text is decoded too, for the row with two bytes of the mark: they are
        // invalid UTF-8 and come back as two code page 850 characters.
        EXPECT_EQ(runPS(run, "$x"), decode(row.text)) << row.output;
        EXPECT_EQ(FakeRunner::scriptOf(run.commands().at(0)), "$x");
    }
}

TEST(LineSplitter, SameLinesWhateverThePiecesTheOutputArrivesIn) {
    const std::size_t max = 8;
    const std::string inputs[] = {"um\r\ndois\r\n",   "a\rb\r\n\r\n\nfim",
                                  "12345678\r\nx\n",  "123456789\nx",
                                  "12345678\r\r\nx",  "0123456789abcdef\r\nproxima\n",
                                  "0123456789abcdef", "\r\n",
                                  "12345678\r"};
    for (const auto& in : inputs) {
        const auto want = fakes::referenceLines(in, max);
        // Piece sizes from one byte to the whole input put a break at every position, including
        // between \r and \n and right at the 8-byte limit.
        for (std::size_t piece = 1; piece <= in.size(); ++piece) {
            LineSplitter s(max);
            std::vector<std::string> got;
            // The line is copied, since a string_view does not own its text.
            auto sink = [&](std::string_view l) { got.emplace_back(l); };
            for (std::size_t i = 0; i < in.size(); i += piece)
                s.feed(std::string_view(in).substr(i, piece), sink);
            // Delivers a last line that has no line break.
            s.finish(sink);
            EXPECT_EQ(got, want) << in << " in pieces of " << piece;
        }
    }
}

TEST(LineSplitter, RealLimitKeepsAMegabyteLineWhole) {
    LineSplitter s;
    std::vector<std::size_t> sizes;
    auto sink = [&](std::string_view l) { sizes.push_back(l.size()); };
    const std::string exact(LineSplitter::kMaxLine, 'x');
    // The full line ends in a \r whose \n comes only with the next feed; that \r must not count
    // towards the limit.
    s.feed(exact + "\r", sink);
    // One byte over the limit: the "y" is dropped, not given as a line of its own, so the final
    // size of 1 is the "z".
    s.feed("\n" + exact + "y\nz", sink);
    s.finish(sink);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{LineSplitter::kMaxLine, LineSplitter::kMaxLine, 1}));
}

}  // namespace
}  // namespace raz::run
