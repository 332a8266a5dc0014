// The real runner: hidden processes, one pipe for standard output and error, cmd.exe and
// batch files written to a temporary folder, and the PowerShell stand-in of the test machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "core/paths.hpp"
#include "core/text.hpp"
#include "fakes/runner_cases.hpp"
#include "run/win32/process.hpp"
#include "win/host.hpp"
#include "winapi/win32/win32.hpp"

// After win32.hpp, which brings <windows.h>.
#include <tlhelp32.h>

namespace raz::winapi::win32 {
namespace {

namespace fs = std::filesystem;
using namespace run;
using run::win32::RealRunner;

std::string systemFolder() {
    return u8(systemDir());
}

// The running processes that the runner's commands start in these tests: id -> name.
std::map<DWORD, std::string> commandProcesses() {
    std::map<DWORD, std::string> found;
    Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) return found;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap.get(), &e); more; more = Process32NextW(snap.get(), &e)) {
        const std::string name = u8(e.szExeFile);
        for (const char* watched : {"cmd.exe", "alive.exe", "powershell.exe"})
            if (lstrcmpiW(e.szExeFile, u16(watched)->c_str()) == 0) found[e.th32ProcessID] = name;
    }
    return found;
}

// Puts this build's PowerShell stand-in where Windows keeps powershell.exe (the build folder
// is reached through Wine's drive Z:).
void installPowerShellStandIn() {
    const std::string from = standInPath("powershell.exe");
    const fs::path to = fsPath(systemFolder() + "\\WindowsPowerShell\\v1.0\\powershell.exe");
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
    void SetUp() override { before_ = commandProcesses(); }
    // The processes started since the test began that are still running after a moment.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> left;
        for (int tries = 0; tries < 50; ++tries) {
            left.clear();
            for (const auto& [id, name] : commandProcesses())
                if (!before_.contains(id)) left.push_back(name + " " + std::to_string(id));
            if (left.empty()) break;
            Sleep(100);
        }
        return left;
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
    std::map<DWORD, std::string> before_;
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
                               [] { return hidden("raz-nao-existe.exe", {}); },
                               [this] { return leftovers(); }};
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

// A process the command started and left running (here holding the pipe open) neither
// keeps the reader waiting nor outlives the command.
TEST_F(RealRunnerTest, ProcessesLeftRunningEndWithTheCommand) {
    // The test machine's long-lived program; not ping, whose ending Wine 8 at times never
    // completes while it waits on an echo.
    const std::string alive = standInPath("alive.exe");
    const std::string bat =
        write("deixa.bat", "@echo antes\r\n@start \"\" /b \"" + alive + "\"\r\n@echo fim\r\n");
    std::vector<std::string> lines;
    const Status st =
        runner.streamCmd(hidden("cmd.exe", {"/d", "/c", bat}),
                         [&](std::string_view, std::string_view l) { lines.emplace_back(l); });
    EXPECT_TRUE(st) << st.error().message;  // not a time-out: the command itself ended
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "antes");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "fim"), lines.end());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Commands start in System32: cmd.exe looks in its current folder before the search path,
// so a batch file planted in ours must not run in place of a tool.
TEST_F(RealRunnerTest, CommandsStartInTheSystemFolder) {
    write("raz-plantado.bat", "@echo PLANTADO\r\n");
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    ASSERT_TRUE(SetCurrentDirectoryW(u16(dir_)->c_str()));
    const std::string here = runner.outputOf(cmdLine("cd"));
    const std::string planted = runner.outputOf(cmdLine("raz-plantado"));
    SetCurrentDirectoryW(old);
    EXPECT_EQ(std::string(trimSpace(here)), systemFolder());
    EXPECT_EQ(planted.find("PLANTADO"), std::string::npos) << planted;
}

// Our own environment reaches no child: it gets the system's variables with the user's
// folders, its tools from System32 and a search path of system folders alone, whatever PATH,
// ComSpec, PSModulePath or SystemRoot a program of the user's put in the environment we were
// started with.
TEST_F(RealRunnerTest, ChildrenGetTheEnvironmentWeBuildNotOurs) {
    write("raz-ferramenta.bat", "@echo PLANTADO\r\n");
    const std::vector<std::pair<const wchar_t*, std::string>> hostile = {
        {L"PATH", dir_ + ";" + envText(L"PATH")},
        {L"ComSpec", joinPath(dir_, "cmd.exe")},
        {L"PSModulePath", dir_},
        {L"SystemRoot", dir_},
        {L"RAZ_HOSTIL", "sim"},
        {L"TEMP", joinPath(dir_, "temp")}};
    std::vector<std::pair<const wchar_t*, std::string>> saved;
    for (const auto& [name, value] : hostile) {
        saved.emplace_back(name, envText(name));
        SetEnvironmentVariableW(name, u16(value)->c_str());
    }
    const std::string set = runner.outputOf(cmdLine("set"));
    const std::string planted = runner.outputOf(cmdLine("raz-ferramenta"));
    const std::string viaTool = runner.outputOf(hidden("cmd.exe", {"/d", "/c", "echo %ComSpec%"}));
    for (const auto& [name, value] : saved)
        SetEnvironmentVariableW(name, value.empty() ? nullptr : u16(value)->c_str());

    std::map<std::string, std::string> vars;
    for (std::string_view rest = set; !rest.empty();) {
        const auto nl = rest.find('\n');
        std::string_view line = trimSpace(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (const auto eq = line.find('='); eq != std::string_view::npos && eq > 0)
            vars[lowerText(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    }
    const std::string sys = systemFolder();
    EXPECT_EQ(vars["comspec"], joinPath(sys, "cmd.exe")) << set;
    EXPECT_TRUE(vars["path"].starts_with(sys + ";")) << vars["path"];
    EXPECT_EQ(vars["path"].find(dir_), std::string::npos) << vars["path"];
    EXPECT_EQ(vars["psmodulepath"], joinPath(sys, "WindowsPowerShell\\v1.0\\Modules"));
    EXPECT_EQ(vars["nodefaultcurrentdirectoryinexepath"], "1");
    EXPECT_NE(vars["systemroot"], dir_);
    EXPECT_FALSE(vars["systemroot"].empty());
    EXPECT_FALSE(vars.contains("raz_hostil"));
    // The user's own folders are the user's: they pass.
    EXPECT_EQ(vars["temp"], joinPath(dir_, "temp"));
    EXPECT_EQ(planted.find("PLANTADO"), std::string::npos) << planted;
    EXPECT_EQ(std::string(trimSpace(viaTool)), joinPath(sys, "cmd.exe"));
}

}  // namespace
}  // namespace raz::winapi::win32
