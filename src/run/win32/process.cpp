#include "run/win32/process.hpp"

#include <functional>
#include <future>
#include <thread>

#include "run/lines.hpp"
#include "winapi/cmdline.hpp"
#include "winapi/text.hpp"
#include "winapi/win32/win32.hpp"

namespace raz::run::win32 {
namespace {

using winapi::win32::Handle;
using winapi::win32::lastError;
using winapi::win32::u16;
using winapi::win32::u8;
using winapi::win32::winError;

constexpr DWORD kReadChunk = 64 * 1024;

std::wstring envVar(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring buf(size, L'\0');
    const DWORD got = GetEnvironmentVariableW(name, buf.data(), size);
    if (got == 0 || got >= size) return {};
    buf.resize(got);
    return buf;
}

Result<std::wstring> programPath(const std::string& program) {
    auto found = lookPath(
        program, u8(envVar(L"PATH")), u8(envVar(L"PATHEXT")), [](const std::string& candidate) {
            auto w = u16(candidate);
            if (!w) return false;
            const DWORD a = GetFileAttributesW(w->c_str());
            return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
        });
    if (!found) return winError(ERROR_FILE_NOT_FOUND);
    auto w = u16(*found);
    if (!w) return winapi::nulTextError();
    return *w;
}

// The null device, inheritable: the child's standard input (a "pause" reads end of input
// instead of waiting for a key), and where sysRun's output goes.
Result<Handle> nulDevice(DWORD access) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    Handle h(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                         nullptr));
    if (!h) return lastError();
    return h;
}

class AttributeList {
  public:
    ~AttributeList() {
        if (ready_) DeleteProcThreadAttributeList(list());
    }
    // Only these handles reach the child, so that commands started at the same time from other
    // threads never hold each other's pipes open.
    Status inheritOnly(HANDLE* handles, std::size_t count) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.assign(size, 0);
        if (!InitializeProcThreadAttributeList(list(), 1, 0, &size)) return lastError();
        ready_ = true;
        if (!UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                       count * sizeof(HANDLE), nullptr, nullptr))
            return lastError();
        return {};
    }
    LPPROC_THREAD_ATTRIBUTE_LIST list() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    }

  private:
    std::vector<unsigned char> storage_;
    bool ready_ = false;
};

// Starts the command hidden, with out (an inheritable handle) as its standard output and
// error. Returns the process handle.
Result<Handle> start(const Command& command, HANDLE out) {
    auto app = programPath(command.program);
    if (!app) return app.error();
    const std::string line = command.commandLine.empty()
                                 ? winapi::joinCommandLine(command.program, command.args)
                                 : command.commandLine;
    auto wline = u16(line);
    if (!wline) return winapi::nulTextError();
    auto in = nulDevice(GENERIC_READ);
    if (!in) return in.error();

    HANDLE inherit[2] = {in->get(), out};
    AttributeList attrs;
    if (auto r = attrs.inheritOnly(inherit, 2); !r) return r.error();

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof(si);
    si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    si.StartupInfo.wShowWindow = SW_HIDE;
    si.StartupInfo.hStdInput = in->get();
    si.StartupInfo.hStdOutput = out;
    si.StartupInfo.hStdError = out;
    si.lpAttributeList = attrs.list();
    PROCESS_INFORMATION pi{};
    std::vector<wchar_t> mutableLine(wline->begin(), wline->end());
    mutableLine.push_back(L'\0');
    if (!CreateProcessW(app->c_str(), mutableLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &si.StartupInfo, &pi))
        return lastError();
    Handle thread(pi.hThread);
    return Handle(pi.hProcess);
}

// How the wait for a command ended.
struct WaitResult {
    Status failure;                     // the wait itself failed
    std::optional<std::uint32_t> code;  // nullopt: the exit code could not be read
};

WaitResult waitFor(HANDLE process) {
    if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED) return {lastError(), std::nullopt};
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) return {{}, std::nullopt};
    return {{}, code};
}

// Runs the command with its output on one pipe, handing every piece read to onBytes on the
// calling thread, until the command has ended and the pipe is drained.
Result<WaitResult> runPiped(const Command& command,
                            const std::function<void(std::string_view)>& onBytes) {
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, nullptr, 0)) return lastError();
    Handle readEnd(r), writeEnd(w);
    if (!SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
        return lastError();
    auto process = start(command, writeEnd.get());
    if (!process) return process.error();

    // The waiter closes our writing end once the command has ended: the reader then meets
    // the end of the pipe as soon as everything the command wrote has been read.
    std::promise<WaitResult> slot;
    auto result = slot.get_future();
    std::jthread waiter([&] {
        slot.set_value(waitFor(process->get()));
        writeEnd.reset();
    });
    // Declared after the waiter so that it is closed first on every way out: a command still
    // writing then fails instead of waiting for a reader, and the waiter can be joined.
    Handle reader(std::move(readEnd));
    std::string chunk(kReadChunk, '\0');
    for (;;) {
        DWORD got = 0;
        // Only the end of the pipe ends the loop: a command's zero-length write reads as 0 bytes.
        if (!ReadFile(reader.get(), chunk.data(), kReadChunk, &got, nullptr)) break;
        if (got) onBytes(std::string_view(chunk.data(), got));
    }
    return result.get();
}

}  // namespace

Status RealRunner::streamCmd(const Command& command, const Emitter& emit) {
    LineSplitter lines;
    auto sink = [&](std::string_view line) { emitOutputLine(line, emit); };
    auto waited = runPiped(command, [&](std::string_view bytes) { lines.feed(bytes, sink); });
    if (!waited) return waited.error();
    lines.finish(sink);
    if (!waited->failure) return waited->failure;
    if (waited->code == 0u) return {};
    return exitCodeError(waited->code);
}

std::string RealRunner::outputOf(const Command& command) {
    std::string out;
    (void)runPiped(command, [&](std::string_view bytes) { out.append(bytes); });
    return decode(out);
}

Status RealRunner::sysRun(const std::string& program, const std::vector<std::string>& args) {
    auto nul = nulDevice(GENERIC_WRITE);
    if (!nul) return nul.error();
    auto process = start(hidden(program, args), nul->get());
    if (!process) return process.error();
    const WaitResult waited = waitFor(process->get());
    if (!waited.failure) return waited.failure;
    if (waited.code == 0u) return {};
    return exitStatusError(waited.code);
}

}  // namespace raz::run::win32
