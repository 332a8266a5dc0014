// The command runner's behaviour table, run against the scripted fake (tests/unit) and against
// the real runner with cmd.exe and batch files under Wine (tests/win), so that the fake that
// the other tests rely on behaves as the real one does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "run/command.hpp"
#include "run/decode.hpp"

namespace raz::testing {

struct RunnerCase {
    const char* name;
    std::string output;     // the bytes the command writes
    bool toStderr = false;  // ... on its standard error only
    std::uint32_t exitCode = 0;
    std::string batch;  // the real runner runs this batch text instead (cmd's own output)
    std::vector<std::string> lines;  // what streamCmd emits, each as "out"
    bool hangs = false;  // never ends: run with kHangLimit, ended with everything it started
};

// The limit of the commands that hang: what they print first must arrive before it, and
// cmd.exe takes up to a few seconds to start and print on a loaded machine (well under one when
// idle).
inline constexpr std::chrono::milliseconds kHangLimit = std::chrono::seconds(8);

struct RunnerUnderTest {
    run::Runner& runner;
    // A command that writes the case's output and ends with its exit code.
    std::function<run::Command(const RunnerCase&)> commandFor;
    // The program and arguments that sysRun is given for the same command.
    std::function<std::pair<std::string, std::vector<std::string>>(const RunnerCase&)> sysRunFor;
    // A command that cannot start.
    std::function<run::Command()> missing;
    // The processes a command left running after the runner returned, by name (waits a
    // little for processes that are being ended).
    std::function<std::vector<std::string>()> leftovers = [] { return std::vector<std::string>{}; };
};

inline const std::vector<RunnerCase>& runnerCases() {
    static const std::vector<RunnerCase> cases = {
        {"PausePromptDropped",
         "antes\r\nPressione qualquer tecla para continuar. . . \r\n",
         false,
         0,
         "@echo antes\r\n@pause\r\n",
         {"antes"}},
        {"CrLfEndsLines", "um\r\ndois\r\n", false, 0, "", {"um", "dois"}},
        {"LfAloneEndsLinesAndLastLineNeedsNone", "um\ndois", false, 0, "", {"um", "dois"}},
        {"CarriageReturnInsideStays", "a\rb\r\n", false, 0, "", {"a\rb"}},
        {"BlankLinesNeverEmitted", "\r\n   \r\n\t\r\n  fim  \r\n\r\n", false, 0, "", {"fim"}},
        {"CodePage850Line", "Configura\x87\xC6o\r\n", false, 0, "", {"Configuração"}},
        {"Utf8LinePassesUnchanged", "Configuração ✓\r\n", false, 0, "", {"Configuração ✓"}},
        {"CodePageNoticesDropped",
         "P\xA0gina de c\xA2"
         "digo ativa: 850\r\nActive code page: 65001\r\nfeito\r\n",
         false,
         0,
         "",
         {"feito"}},
        {"StandardErrorOnly", "só no erro\r\n", true, 0, "", {"só no erro"}},
        {"ExitCodeAfterTwoLines", "um\r\ndois\r\n", false, 1, "", {"um", "dois"}},
        {"ExceptionCodeIsUnsigned", "", false, 0xC0000005, "", {}},
        {"LineLongerThanTheLimitIsCut",
         std::string(3 << 20, 'x') + "\r\nfim\r\n",
         false,
         0,
         "",
         {std::string(1 << 20, 'x'), "fim"}},
        // Ended at its limit with its whole tree: cmd.exe and the sleeping PowerShell stand-in
        // it waits for.
        {"HangingCommandIsEndedAtItsLimit",
         "antes\r\n",
         false,
         0,
         "@echo antes\r\n"
         "@\"%SystemRoot%\\System32\\WindowsPowerShell\\v1.0\\powershell.exe\" -Command "
         "RAZTEST-SLEEP=1000000 >nul\r\n@echo depois\r\n",
         {"antes"},
         true},
    };
    return cases;
}

inline std::string runnerCaseName(const ::testing::TestParamInfo<RunnerCase>& info) {
    return info.param.name;
}

// Compares without printing megabytes when a long line differs.
inline void expectLines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    ASSERT_EQ(got.size(), want.size()) << (got.empty() ? "" : got.front().substr(0, 80));
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i] == want[i])
            << "line " << i << ": size " << got[i].size() << " \"" << got[i].substr(0, 80)
            << "\", want size " << want[i].size() << " \"" << want[i].substr(0, 80) << "\"";
}

// A command that hangs: the time-out error, naming the program and the limit it was given,
// and no process left behind.
inline void expectEnded(RunnerUnderTest& t, const Status& st, const std::string& program) {
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, run::timeoutError(program, kHangLimit).message);
    EXPECT_EQ(t.leftovers(), std::vector<std::string>{});
}

inline void checkRunnerCase(RunnerUnderTest& t, const RunnerCase& c) {
    run::Command command = t.commandFor(c);
    if (c.hangs) command.limit = kHangLimit;
    std::vector<std::string> lines;
    bool otherThread = false, otherKind = false;
    const auto caller = std::this_thread::get_id();
    const Status st =
        t.runner.streamCmd(command, [&](std::string_view kind, std::string_view line) {
            otherThread |= std::this_thread::get_id() != caller;
            otherKind |= kind != "out";
            lines.emplace_back(line);
        });
    expectLines(lines, c.lines);
    EXPECT_FALSE(otherThread) << "the emitter runs on the calling thread";
    EXPECT_FALSE(otherKind) << "streamCmd emits only \"out\"";
    if (c.hangs) {
        expectEnded(t, st, command.program);
    } else if (c.exitCode == 0) {
        EXPECT_TRUE(st) << st.error().message;
    } else {
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error().message, "terminou com código " + std::to_string(c.exitCode));
    }

    // What arrived before the limit, for a command that hangs.
    if (c.batch.empty() || c.hangs) {
        const std::string all = t.runner.outputOf(command);
        EXPECT_TRUE(all == run::decode(c.output))
            << "outputOf gave " << all.size() << " bytes: \"" << all.substr(0, 80) << "\"";
        if (c.hangs) {
            EXPECT_EQ(t.leftovers(), std::vector<std::string>{});
        }
    }

    auto [program, args] = t.sysRunFor(c);
    const Status sys = t.runner.sysRun(program, args, command.limit);
    if (c.hangs) {
        expectEnded(t, sys, program);
    } else if (c.exitCode == 0) {
        EXPECT_TRUE(sys) << sys.error().message;
    } else {
        ASSERT_FALSE(sys);
        EXPECT_EQ(sys.error().message, "exit status " + std::to_string(c.exitCode));
    }
}

// A command that cannot start: the start error, nothing emitted, empty output.
inline void checkStartFailure(RunnerUnderTest& t) {
    const run::Command command = t.missing();
    int emitted = 0;
    const Status st =
        t.runner.streamCmd(command, [&](std::string_view, std::string_view) { ++emitted; });
    ASSERT_FALSE(st);
    EXPECT_FALSE(st.error().message.empty());
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(t.runner.outputOf(command), "");
    const Status sys = t.runner.sysRun(command.program, command.args);
    ASSERT_FALSE(sys);
    EXPECT_EQ(sys.error().message, st.error().message);
}

}  // namespace raz::testing
