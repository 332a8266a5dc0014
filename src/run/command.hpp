// Running Windows tools: every process starts hidden, with standard output and error on one
// pipe, and its output is decoded (UTF-8 when valid, else code page 850).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace raz::run {

// A process description, built by one of the builders below and run by a Runner.
struct Command {
    std::string program;              // looked up on the search path when it has no folder
    std::vector<std::string> args;    // quoted by the Windows rules when the line is formed
    std::string commandLine;          // when not empty, passed verbatim instead
};

// Receives progress lines: kind "out", "ok", "err" or "info", and the line.
using Emitter = std::function<void(std::string_view kind, std::string_view line)>;

Command hidden(std::string program, std::vector<std::string> args);
// cmd.exe /d /s /c "chcp 65001 >nul & <text>", passed verbatim.
Command cmdLine(std::string_view text);
// powershell.exe with the script as -EncodedCommand (UTF-16LE, Base64).
Command psCmd(std::string_view script);
// powershell.exe -File <scriptDir>\<name>.
Command psFile(std::string_view scriptDir, std::string_view name);

// Starts processes. The real one lives in win32/; tests script a fake.
class Runner {
public:
    virtual ~Runner() = default;
    // Emits the output line by line ("out") while the command runs; returns the start error,
    // "terminou com código %d" for a non-zero exit code, or success.
    virtual Status streamCmd(const Command& command, const Emitter& emit) = 0;
    // Standard output and error together, decoded; empty when the command cannot start.
    virtual std::string outputOf(const Command& command) = 0;
    // Waits for the command; "exit status N" for a non-zero exit code. Output is discarded.
    virtual Status sysRun(const std::string& program, const std::vector<std::string>& args) = 0;
};

// outputOf(psCmd(script)), trimmed, without a leading UTF-8 byte-order mark.
std::string runPS(Runner& runner, std::string_view script);

// UTF-8 when valid, otherwise every byte from 0x80 up read as code page 850.
std::string decode(std::string_view bytes);
// Console chatter: empty lines, pause prompts, code-page notices.
bool isNoise(std::string_view line);
// The last element of a path (backslash or slash; trailing separators ignored).
std::string nomeArq(std::string_view path);

}  // namespace raz::run
