#include "run/command.hpp"

#include "core/paths.hpp"
#include "core/text.hpp"
#include "core/utf.hpp"
#include "run/decode.hpp"
#include "run/noise.hpp"
#include "run/psencode.hpp"

namespace raz::run {
namespace {

std::string codeText(std::optional<std::uint32_t> code) {
    return code ? std::to_string(*code) : std::string("-1");
}

// A limit as the user reads it: "15 min", "30 s", "1500 ms".
std::string spanText(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms >= 60'000 && ms % 60'000 == 0) return std::to_string(ms / 60'000) + " min";
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

}  // namespace

Command hidden(std::string program, std::vector<std::string> args,
               std::chrono::milliseconds limit) {
    return Command{std::move(program), std::move(args), {}, limit, {}};
}

Command cmdLine(std::string_view text, std::chrono::milliseconds limit) {
    Command c{"cmd.exe", {}, {}, limit, {}};
    c.commandLine = "cmd.exe /d /s /c \"chcp 65001 >nul & ";
    c.commandLine += text;
    c.commandLine += '"';
    return c;
}

Command psCmd(std::string_view script, std::chrono::milliseconds limit) {
    return hidden("powershell.exe",
                  {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand",
                   encodeScript(script)},
                  limit);
}

Command psFile(std::string_view scriptDir, std::string_view name, std::chrono::milliseconds limit) {
    return hidden("powershell.exe",
                  {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File",
                   joinPath(scriptDir, name)},
                  limit);
}

std::string runPS(Runner& runner, std::string_view script, std::chrono::milliseconds limit) {
    const std::string out = runner.outputOf(psCmd(script, limit));
    std::string_view text = trimSpace(out);
    if (text.size() > 2 && text.starts_with("\xEF\xBB\xBF")) text = trimSpace(text.substr(3));
    return std::string(text);
}

std::string nomeArq(std::string_view path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    const auto pos = path.find_last_of("\\/");
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

void emitOutputLine(std::string_view raw, const Emitter& emit) {
    // Most lines are already valid UTF-8: they are filtered without a copy.
    std::string decoded;
    std::string_view text = raw;
    if (!isValidUtf8(raw)) text = decoded = decode(raw);
    if (isNoise(text)) return;
    emit("out", trimSpace(text));
}

Error exitCodeError(std::optional<std::uint32_t> code) {
    return Error{"terminou com código " + codeText(code)};
}

Error exitStatusError(std::optional<std::uint32_t> code) {
    return Error{"exit status " + codeText(code)};
}

Error timeoutError(std::string_view program, std::chrono::milliseconds limit) {
    return Error{nomeArq(program) + " não terminou em " + spanText(limit) + " e foi encerrado"};
}

Error stoppedError(std::string_view program) {
    return Error{nomeArq(program) + " foi encerrado"};
}

}  // namespace raz::run
