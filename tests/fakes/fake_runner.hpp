// A scripted Runner for the tests of everything that runs Windows tools (actions, status,
// diagnosis, monitor...). It records every command and answers from replies chosen by the
// test; the answer goes through the same line splitting, decoding and noise filter as the
// real runner's output, so "streamCmd" emits what it would emit on Windows.
//
//   fakes::FakeRunner run;
//   run.on("reg.exe", {"A operação foi concluída com êxito.\r\n"});
//   run.on(FakeRunner::scriptHas("Get-CimInstance"), {"42\r\n"});
//   run.on("bcdedit.exe", {"Acesso negado.\r\n", 1});  // output, exit code
//   run.on("nvidia-smi.exe", FakeRunner::cannotStart("O sistema não pode encontrar o arquivo"));
//   run.on("powercfg.exe", FakeRunner::hangs("antes\r\n"));  // ended at its limit
//   ... code under test ...
//   EXPECT_EQ(FakeRunner::lineOf(run.commands().at(0)), "reg.exe import \"C:\\s\\x.reg\"");
//
// The most recently added rule that matches answers; a command no rule matches gets
// `otherwise` (by default no output and exit code 0). Safe to use from several threads.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "run/command.hpp"

namespace raz::fakes {

class FakeRunner final : public run::Runner {
  public:
    struct Reply {
        Reply(std::string output = {}, std::uint32_t exitCode = 0)
            : output(std::move(output)), exitCode(exitCode) {}
        std::string output;  // bytes written (standard output and error)
        std::uint32_t exitCode = 0;
        std::optional<std::string> startError;  // set: the command cannot start
        bool hangs = false;  // never ends: ended at its limit, after writing its output
    };
    // A reply for a command that cannot start, with the system's message.
    static Reply cannotStart(std::string message) {
        Reply r;
        r.startError = std::move(message);
        return r;
    }
    // A reply for a command that writes this output and then never ends. The runner answers
    // at once, as the real one does when the command's limit has passed.
    static Reply hangs(std::string output = {}) {
        Reply r(std::move(output));
        r.hangs = true;
        return r;
    }
    using Matcher = std::function<bool(const run::Command&)>;

    // Commands whose program has this file name (any case, any folder).
    void on(const std::string& program, Reply reply);
    void on(Matcher match, Reply reply);
    Reply otherwise;

    // Every command asked for, with its limit, in order (sysRun's as hidden(program,
    // arguments, limit)).
    std::vector<run::Command> commands() const;

    // Matchers: the formed command line contains the text; the PowerShell script (decoded
    // -EncodedCommand, or the -File path) contains the text.
    static Matcher lineHas(std::string text);
    static Matcher scriptHas(std::string text);
    // The command line as the real runner forms it.
    static std::string lineOf(const run::Command& command);
    // The script of a psCmd command, or the file of a psFile command; empty otherwise.
    static std::string scriptOf(const run::Command& command);

    Status streamCmd(const run::Command& command, const run::Emitter& emit) override;
    std::string outputOf(const run::Command& command) override;
    Status sysRun(const std::string& program, const std::vector<std::string>& args,
                  std::chrono::milliseconds limit = run::kQueryLimit) override;

  private:
    Reply answer(const run::Command& command);

    mutable std::mutex mu_;
    std::vector<std::pair<Matcher, Reply>> rules_;
    std::vector<run::Command> commands_;
};

}  // namespace raz::fakes
