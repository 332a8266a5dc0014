/*
 * Matches commands against scripted rules and turns the chosen reply into a runner's result.
 * streamCmd, outputOf and sysRun share answer, which records the command and picks the reply under
 * mu_; they differ in how much of that reply reaches the caller. A rule has to be added before the
 * command it is meant to answer.
 */
#include "fakes/fake_runner.hpp"

#include "core/text.hpp"
#include "run/decode.hpp"
#include "run/lines.hpp"
#include "run/psencode.hpp"
#include "winapi/cmdline.hpp"

namespace raz::fakes {
namespace {

// The bound on i + 1 keeps a flag in last place, which has no value after it, from reading past
// the end; the result is then empty.
std::string argAfter(const run::Command& c, std::string_view flag) {
    for (std::size_t i = 0; i + 1 < c.args.size(); ++i)
        if (equalsNoCase(c.args[i], flag)) return c.args[i + 1];
    return {};
}

}  // namespace

void FakeRunner::on(const std::string& program, Reply reply) {
    on([name = run::nomeArq(program)](
           const run::Command& c) { return equalsNoCase(run::nomeArq(c.program), name); },
       std::move(reply));
}

void FakeRunner::on(Matcher match, Reply reply) {
    std::lock_guard<std::mutex> hold(mu_);
    rules_.emplace_back(std::move(match), std::move(reply));
}

std::vector<run::Command> FakeRunner::commands() const {
    std::lock_guard<std::mutex> hold(mu_);
    return commands_;
}

FakeRunner::Matcher FakeRunner::lineHas(std::string text) {
    return [text = std::move(text)](const run::Command& c) {
        return lineOf(c).find(text) != std::string::npos;
    };
}

FakeRunner::Matcher FakeRunner::scriptHas(std::string text) {
    return [text = std::move(text)](const run::Command& c) {
        return scriptOf(c).find(text) != std::string::npos;
    };
}

std::string FakeRunner::lineOf(const run::Command& command) {
    if (!command.commandLine.empty()) return command.commandLine;
    return winapi::joinCommandLine(command.program, command.args);
}

std::string FakeRunner::scriptOf(const run::Command& command) {
    // A script that does not decode gives an empty string and does not fall back to -File.
    if (auto encoded = argAfter(command, "-EncodedCommand"); !encoded.empty())
        return run::decodeScript(encoded).value_or("");
    return argAfter(command, "-File");
}

FakeRunner::Reply FakeRunner::answer(const run::Command& command) {
    std::lock_guard<std::mutex> hold(mu_);
    commands_.push_back(command);
    // Matchers run with mu_ held, so one that calls on() or commands() of this same runner would
    // lock it twice.
    for (auto it = rules_.rbegin(); it != rules_.rend(); ++it)
        if (it->first(command)) return it->second;
    return otherwise;
}

Status FakeRunner::streamCmd(const run::Command& command, const run::Emitter& emit) {
    const Reply r = answer(command);
    if (r.startError) return Error{*r.startError};
    run::LineSplitter lines;
    auto sink = [&](std::string_view line) { run::emitOutputLine(line, emit); };
    lines.feed(r.output, sink);
    lines.finish(sink);
    // The output has been emitted by now, and a hang wins over an exit code.
    if (r.hangs) return run::timeoutError(command.program, command.limit);
    if (r.exitCode != 0) return run::exitCodeError(r.exitCode);
    return {};
}

// Exit code and hangs are ignored here: a failing command still yields its decoded output.
std::string FakeRunner::outputOf(const run::Command& command) {
    const Reply r = answer(command);
    return r.startError ? std::string() : run::decode(r.output);
}

Status FakeRunner::sysRun(const std::string& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit) {
    // Wrapped by hidden so that the same rules and record serve this call too; the reply's output
    // is dropped.
    const Reply r = answer(run::hidden(program, args, limit));
    if (r.startError) return Error{*r.startError};
    if (r.hangs) return run::timeoutError(program, limit);
    if (r.exitCode != 0) return run::exitStatusError(r.exitCode);
    return {};
}

}  // namespace raz::fakes
