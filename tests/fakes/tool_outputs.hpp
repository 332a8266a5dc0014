#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "run/command.hpp"

namespace raz::fakes {

// A command runner that answers from rules: the first rule whose text occurs in the
// command's description (program, arguments and command line, blank-separated; PowerShell
// texts decoded) gives its output lines and its result. Every command is recorded.
class ToolOutputs final : public run::Runner {
  public:
    struct Rule {
        std::string match;
        std::string output;   // lines separated by "\n"
        Status result;        // a start failure or "terminou com código N"
        bool started = true;  // false: nothing printed, result is the start error
    };
    std::vector<Rule> rules;
    std::vector<std::string> calls;  // descriptions, in order
    // Runs inside every call before it answers (to hold a command, count threads...).
    std::function<void(const std::string&)> during;

    void on(std::string match, std::string output, Status result = {}) {
        std::lock_guard<std::mutex> hold(mu_);
        rules.push_back({std::move(match), std::move(output), std::move(result), true});
    }
    void cannotStart(std::string match, std::string error) {
        std::lock_guard<std::mutex> hold(mu_);
        rules.push_back({std::move(match), "", fail(std::move(error)), false});
    }
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> hold(mu_);
        return calls;
    }
    std::size_t count(std::string_view match) {
        std::lock_guard<std::mutex> hold(mu_);
        std::size_t n = 0;
        for (const auto& c : calls) n += c.find(match) != std::string::npos;
        return n;
    }

    Status streamCmd(const run::Command& command, const run::Emitter& emit) override {
        const Rule r = answer(command);
        if (!r.started) return r.result;
        std::size_t at = 0;
        while (at <= r.output.size() && !r.output.empty()) {
            auto nl = r.output.find('\n', at);
            const std::string line =
                r.output.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            if (!run::isNoise(line)) emit("out", trim(line));
            if (nl == std::string::npos) break;
            at = nl + 1;
        }
        return r.result;
    }
    std::string outputOf(const run::Command& command) override {
        const Rule r = answer(command);
        return r.started ? r.output : std::string();
    }
    Status sysRun(const std::string& program, const std::vector<std::string>& args) override {
        return answer(run::hidden(program, args)).result;
    }

    // The text of a command: program, arguments, command line; a PowerShell
    // -EncodedCommand argument is shown decoded.
    static std::string describe(const run::Command& c);

  private:
    Rule answer(const run::Command& command) {
        const std::string d = describe(command);
        if (during) during(d);
        std::lock_guard<std::mutex> hold(mu_);
        calls.push_back(d);
        for (const auto& r : rules)
            if (d.find(r.match) != std::string::npos) return r;
        return Rule{};
    }
    static std::string trim(const std::string& s) {
        const auto b = s.find_first_not_of(" \t\r\n");
        if (b == std::string::npos) return {};
        return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
    }
    std::mutex mu_;
};

}  // namespace raz::fakes
