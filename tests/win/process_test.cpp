// The real runner: hidden processes, one pipe for standard output and error, cmd.exe and
// batch files written to a temporary folder, and the PowerShell stand-in of the test machine.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/paths.hpp"
#include "fakes/runner_cases.hpp"
#include "run/win32/process.hpp"
#include "winapi/win32/win32.hpp"

namespace raz::run::win32 {
namespace {

namespace fs = std::filesystem;
using winapi::win32::u8;

std::string systemDir() {
    wchar_t buf[MAX_PATH];
    const UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    return u8(std::wstring_view(buf, n));
}

// Puts this build's PowerShell stand-in where Windows keeps powershell.exe (the build folder
// is reached through Wine's drive Z:).
void installPowerShellStandIn() {
    std::string from = std::string("Z:") + RAZ_MACHINE_DIR + "/powershell.exe";
    for (auto& c : from)
        if (c == '/') c = '\\';
    const fs::path to = fsPath(systemDir() + "\\WindowsPowerShell\\v1.0\\powershell.exe");
    fs::create_directories(to.parent_path());
    fs::copy_file(fsPath(from), to, fs::copy_options::overwrite_existing);
}

class RealRunnerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        wchar_t buf[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, buf);
        dir_ = u8(std::wstring_view(buf, n)) + "raz-run-" + std::to_string(GetCurrentProcessId());
        fs::create_directories(fsPath(dir_));
        installPowerShellStandIn();
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(fsPath(dir_), ec);
    }
    static std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = joinPath(dir_, name);
        std::ofstream(fsPath(path), std::ios::binary) << bytes;
        return path;
    }
    // A batch file that writes the case's bytes (cmd's "type" passes them through the
    // console code page, which maps every byte to itself and back) and ends with its code.
    static std::string batchFor(const testing::RunnerCase& c) {
        std::string text = c.batch;
        if (text.empty()) {
            const std::string data = write(std::string(c.name) + ".bin", c.output);
            text = "@type \"" + data + "\"" + (c.toStderr ? " 1>&2" : "") + "\r\n@exit /b " +
                   std::to_string(static_cast<std::int32_t>(c.exitCode)) + "\r\n";
        }
        return write(std::string(c.name) + ".bat", text);
    }

    static inline std::string dir_;
    RealRunner runner;
};

class RealRunnerBehaviour : public RealRunnerTest,
                            public ::testing::WithParamInterface<testing::RunnerCase> {
  protected:
    // Wine's cmd types a few hundred KiB a second: megabytes come from the stand-in.
    static Command commandOf(const testing::RunnerCase& c) {
        if (c.output.size() > (1 << 20))
            return psCmd("RAZTEST-TYPE=" + write(std::string(c.name) + ".bin", c.output));
        return hidden("cmd.exe", {"/d", "/c", batchFor(c)});
    }
    testing::RunnerUnderTest t{runner, commandOf,
                               [](const testing::RunnerCase& c) {
                                   Command command = commandOf(c);
                                   return std::pair{command.program, command.args};
                               },
                               [] { return hidden("raz-nao-existe.exe", {}); }};
};

TEST_P(RealRunnerBehaviour, Holds) {
    testing::checkRunnerCase(t, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, RealRunnerBehaviour, ::testing::ValuesIn(testing::runnerCases()),
                         testing::runnerCaseName);

TEST_F(RealRunnerBehaviour, StartFailureIsTheSystemMessage) {
    testing::checkStartFailure(t);
    EXPECT_EQ(runner.sysRun("raz-nao-existe.exe", {}).error().message,
              winapi::win32::errorText(ERROR_FILE_NOT_FOUND));
}

// cmdLine's line is passed verbatim: cmd switches to UTF-8 silently and runs a quoted batch
// path with spaces and its argument.
TEST_F(RealRunnerTest, CmdLineRunsAQuotedBatchInUtf8) {
    fs::create_directories(fsPath(dir_ + "\\com espaço"));
    // The batch file holds ASCII only: Wine's cmd reads batch files in the OEM code page.
    const std::string bat = write("com espaço\\eco.bat", "@echo %1 %2\r\n");
    std::vector<std::string> lines;
    const Status st =
        runner.streamCmd(cmdLine("\"" + bat + "\" Configuração ✓"),
                         [&](std::string_view, std::string_view l) { lines.emplace_back(l); });
    EXPECT_TRUE(st) << st.error().message;
    EXPECT_EQ(lines, std::vector<std::string>{"Configuração ✓"});
}

// The script reaches PowerShell intact (UTF-16LE + Base64), and runPS drops the byte-order
// mark that the output begins with.
TEST_F(RealRunnerTest, RunPSEndToEnd) {
    const std::string script = "RAZTEST-BOM RAZTEST-ECHO Configuração ✓ 😀 'aspas' \"duplas\" $x";
    EXPECT_EQ(runPS(runner, script), script);
    EXPECT_EQ(runPS(runner, "RAZTEST-ECHO RAZTEST-STDERR  só erro  "),
              "RAZTEST-ECHO RAZTEST-STDERR  só erro");
    EXPECT_EQ(runPS(runner, "nada"), "");

    std::vector<std::string> lines;
    const std::string ps1 = write("eco.ps1", "\xEF\xBB\xBFRAZTEST-ECHO RAZTEST-EXIT=3 arquivo");
    const Status st =
        runner.streamCmd(psFile(dir_, "eco.ps1"),
                         [&](std::string_view, std::string_view l) { lines.emplace_back(l); });
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, "terminou com código 3");
    EXPECT_EQ(lines, std::vector<std::string>{"RAZTEST-ECHO RAZTEST-EXIT=3 arquivo"});
    (void)ps1;
}

// Commands started at the same time never hold each other's pipes: a long command started
// while a short one runs must not keep the short one's pipe open (and its reader waiting).
TEST_F(RealRunnerTest, ConcurrentCommandsDoNotHoldEachOthersPipes) {
    std::atomic<bool> longDone = false, shortDoneFirst = false;
    std::thread shortOne([&] {
        runner.outputOf(psCmd("RAZTEST-SLEEP=1500"));
        shortDoneFirst = !longDone;
    });
    Sleep(500);  // the short one's pipe exists by now
    std::thread longOne([&] {
        runner.outputOf(psCmd("RAZTEST-SLEEP=5000"));
        longDone = true;
    });
    shortOne.join();
    longOne.join();
    EXPECT_TRUE(shortDoneFirst);
}

}  // namespace
}  // namespace raz::run::win32
