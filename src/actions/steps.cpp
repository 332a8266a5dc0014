#include "actions/steps.hpp"

#include "actions/markers.hpp"
#include "core/text.hpp"
#include "run/wording.hpp"

namespace raz::actions {
namespace {

// Every script step first makes sure the script folder is still there.
template <class Run>
Step scriptStep(const StepDeps& env, std::string path, std::string done, Run run) {
    return call(
        [env, path = std::move(path), done = std::move(done), run](const Emitter& emit) -> Status {
            run::ScriptFolder& scripts = env.scripts;
            if (auto r = scripts.ensure(); !r) return r;
            if (auto r = run(env, path, emit); !r) return r;
            if (!done.empty()) emit("ok", "[OK] " + done);
            return {};
        });
}

// Runs a batch file of the script folder through cmd.exe with "/silent" and, when not empty,
// one more argument of our own.
Status runBatch(const StepDeps& e, const std::string& path, std::string_view argument,
                const Emitter& emit) {
    // The caller quotes the path; the batch file gets "/silent" and the argument alone.
    std::string line(1, '"');
    line += e.scripts.file(path);
    line += "\" /silent";
    if (!argument.empty()) (line += ' ') += argument;
    return e.runner.streamCmd(run::cmdLine(line, run::kActionLimit), run::withWording(emit));
}

// A failed import names no file: the log's heading already says which card it was.
constexpr std::string_view kRegImportFailed = "A mudança no Registro do Windows falhou";

}  // namespace

Step call(StepFn fn) {
    return Step{std::string(), std::move(fn)};
}

Status judgeRegImport(std::string_view what, std::string_view output, const Status& ran) {
    const std::string low = lowerText(output);
    const bool saysError = low.find("erro") != std::string::npos;  // also finds "error"
    if (!saysError && ran) return {};
    const std::string_view text = trimSpace(output);
    // A start failure or an exit code without output still says which step failed.
    return fail(std::string(what) + ": " +
                std::string(text.empty() && !ran ? ran.error().message : text));
}

Step regFile(const StepDeps& env, std::string path, std::string done) {
    return scriptStep(
        env, std::move(path), std::move(done),
        [](const StepDeps& e, const std::string& p, const Emitter&) -> Status {
            // reg.exe's lines are collected, not shown: only the verdict is.
            std::string output;
            auto collect = [&output](std::string_view, std::string_view line) {
                if (!output.empty()) output += '\n';
                output += line;
            };
            const Status ran = e.runner.streamCmd(
                run::hidden("reg.exe", {"import", e.scripts.file(p)}, run::kActionLimit), collect);
            return judgeRegImport(kRegImportFailed, output, ran);
        });
}

Step batFile(const StepDeps& env, std::string path, std::string done) {
    return scriptStep(env, std::move(path), std::move(done),
                      [](const StepDeps& e, const std::string& p, const Emitter& emit) {
                          return runBatch(e, p, "", emit);
                      });
}

Step batFileWithMemory(const StepDeps& env, std::string path, std::string done) {
    return scriptStep(env, std::move(path), std::move(done),
                      [](const StepDeps& e, const std::string& p, const Emitter& emit) {
                          std::string bytes;
                          if (const auto m = e.sys.memStatus(); m && m->TotalPhys)
                              bytes = std::to_string(m->TotalPhys);
                          return runBatch(e, p, bytes, emit);
                      });
}

Step ps1File(const StepDeps& env, std::string path, std::string done) {
    return scriptStep(env, std::move(path), std::move(done),
                      [](const StepDeps& e, const std::string& p, const Emitter& emit) -> Status {
                          return e.runner.streamCmd(
                              run::psFile(e.scripts.path(), p, run::kActionLimit),
                              run::withWording(emit));
                      });
}

Step psStep(const StepDeps& env, std::string script, std::string message) {
    return call([env, script = std::move(script),
                 message = std::move(message)](const Emitter& emit) -> Status {
        if (auto r = env.runner.streamCmd(run::psCmd(script, run::kActionLimit), emit); !r)
            return r;
        if (!message.empty()) emit("ok", "[OK] " + message);
        return {};
    });
}

Step marker(const StepDeps& env, std::string name, bool on) {
    return call([env, name = std::move(name), on](const Emitter&) -> Status {
        setMarker(env.appData, name, on, env.clock.nowUnix());
        return {};
    });
}

Step seMarcado(const StepDeps& env, std::string name, Steps steps) {
    return call(
        [env, name = std::move(name), steps = std::move(steps)](const Emitter& emit) -> Status {
            if (!hasMarker(env.appData, name)) return {};
            for (const auto& s : steps) {
                // The marker stays, so the next "desfazer" tries again.
                if (auto r = s.fn(emit); !r) return r;
            }
            setMarker(env.appData, name, false, env.clock.nowUnix());
            return {};
        });
}

}  // namespace raz::actions
