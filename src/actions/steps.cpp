#include "actions/steps.hpp"

#include <algorithm>

#include "actions/markers.hpp"

namespace raz::actions {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

std::string_view trim(std::string_view s) {
    const auto ws = " \t\r\n\v\f";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Every script step first makes sure the script folder is still there.
template <class Run>
Step scriptStep(const Env& env, std::string path, Run run) {
    return call([env, path = std::move(path), run](const Emitter& emit) -> Status {
        run::ScriptFolder& scripts = env.scripts;
        if (auto err = scripts.ensure()) return err;
        if (auto err = run(env, path, emit)) return err;
        emit("ok", "[OK] " + run::nomeArq(path));
        return {};
    });
}

}  // namespace

Step call(StepFn fn) {
    return Step{std::string(), std::move(fn)};
}

Status judgeRegImport(std::string_view fileName, std::string_view output, const Status& ran) {
    const std::string low = lower(output);
    const bool saysError = low.find("erro") != std::string::npos;  // also finds "error"
    if (!saysError && !ran) return {};
    const std::string_view text = trim(output);
    // A start failure or an exit code without output still names the file.
    return fail(std::string(fileName) + ": " +
                std::string(text.empty() && ran ? ran->message : text));
}

Step regFile(const Env& env, std::string path) {
    return scriptStep(
        env, std::move(path), [](const Env& e, const std::string& p, const Emitter&) -> Status {
            // reg.exe's lines are collected, not shown: only the verdict is.
            std::string output;
            auto collect = [&output](std::string_view, std::string_view line) {
                if (!output.empty()) output += '\n';
                output += line;
            };
            const Status ran =
                e.runner.streamCmd(run::hidden("reg.exe", {"import", e.scripts.file(p)}), collect);
            return judgeRegImport(run::nomeArq(p), output, ran);
        });
}

Step batFile(const Env& env, std::string path) {
    return scriptStep(env, std::move(path),
                      [](const Env& e, const std::string& p, const Emitter& emit) -> Status {
                          return e.runner.streamCmd(
                              run::cmdLine("\"" + e.scripts.file(p) + "\" /silent"), emit);
                      });
}

Step ps1File(const Env& env, std::string path) {
    return scriptStep(env, std::move(path),
                      [](const Env& e, const std::string& p, const Emitter& emit) -> Status {
                          return e.runner.streamCmd(run::psFile(e.scripts.path(), p), emit);
                      });
}

Step psStep(const Env& env, std::string script, std::string message) {
    return call([env, script = std::move(script),
                 message = std::move(message)](const Emitter& emit) -> Status {
        if (auto err = env.runner.streamCmd(run::psCmd(script), emit)) return err;
        if (!message.empty()) emit("ok", "[OK] " + message);
        return {};
    });
}

Step marker(const Env& env, std::string name, bool on) {
    return call([env, name = std::move(name), on](const Emitter&) -> Status {
        setMarker(env.appDir, name, on, env.clock.nowUnix());
        return {};
    });
}

Step seMarcado(const Env& env, std::string name, Steps steps) {
    return call(
        [env, name = std::move(name), steps = std::move(steps)](const Emitter& emit) -> Status {
            if (!hasMarker(env.appDir, name)) return {};
            for (const auto& s : steps) {
                // The marker stays, so the next "desfazer" tries again.
                if (auto err = s.fn(emit)) return err;
            }
            setMarker(env.appDir, name, false, env.clock.nowUnix());
            return {};
        });
}

}  // namespace raz::actions
