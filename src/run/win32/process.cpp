#include "run/win32/process.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <stop_token>
#include <thread>

#include "run/decode.hpp"
#include "run/lines.hpp"
#include "winapi/cmdline.hpp"
#include "winapi/environment.hpp"
#include "winapi/text.hpp"
#include "winapi/win32/environment.hpp"

// After win32.hpp (through process.hpp), which brings <windows.h>.
#include <sddl.h>

namespace raz::run::win32 {
using namespace winapi::win32;  // the boundary's shared pieces: text, handles, errors
using winapi::joinCommandLine;
using winapi::nulTextError;

namespace {

constexpr DWORD kReadChunk = 64 * 1024;
// The exit code of the processes of a tree that is ended.
constexpr UINT kEndedCode = 1;
// How long the end of a process that was killed may take to show.
constexpr DWORD kEndGrace = 5000;
// How soon a stopped command notices its stop.
constexpr ULONGLONG kStopPollMs = 200;
// Once the command's tree has ended, how long the reader still waits for the pipe to close:
// what the tree wrote is already in the pipe, so only a process outside it could hold it open.
constexpr DWORD kDrainGrace = 5000;

// A bare tool name is the tool of the system folder, never one found on a search path: the
// path the program was started with may put a folder of the user's first.
Result<std::wstring> programPath(const std::string& program) {
    auto found = winapi::toolPath(program, u8(systemDir()));
    if (!found) return winError(ERROR_FILE_NOT_FOUND);
    auto w = u16(*found);
    if (!w) return nulTextError();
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

// The pipe a command writes its output to. Our end is overlapped, so that reading can give
// up when the tree has ended and something else still holds the pipe open; the command's end
// is synchronous (as console programs expect) and inheritable. The name has a random part:
// a process that claimed it first would only make the start fail.
struct Pipe {
    Handle read;
    Handle write;
};

// SYSTEM and Administrators alone, protected from inheritance: no program of the user's may
// open the pipe and write into what an elevated command is said to have printed.
Result<LocalBuffer> pipeAccess() {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;SY)(A;;GA;;;BA)",
                                                              SDDL_REVISION_1, &sd, nullptr))
        return lastError();
    return LocalBuffer(sd);
}

Result<Pipe> outputPipe() {
    static std::atomic<unsigned long> serial{0};
    unsigned long long nonce = 0;
    (void)systemRandom(&nonce, sizeof nonce);  // the serial keeps it unique without one
    const std::wstring name = L"\\\\.\\pipe\\raz-edevuradov-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++serial) + L"-" + std::to_wstring(nonce);
    auto access = pipeAccess();
    if (!access) return access.error();
    SECURITY_ATTRIBUTES secured{sizeof(secured), access->get(), FALSE};
    Pipe p;
    p.read = Handle(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
        kReadChunk, 0, &secured));
    if (!p.read) return lastError();
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    p.write = Handle(CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &inherit,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!p.write) return lastError();
    return p;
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

// A job that ends every process in it when its last handle closes.
Result<Handle> newJob() {
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) return lastError();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &info, sizeof info))
        return lastError();
    return job;
}

// A running command: its process and the job that holds its whole tree (every process it
// starts joins the job). Dropping it ends whatever of the tree still runs.
struct Started {
    Handle job;
    Handle process;
};

// Starts the command hidden, in the System32 folder, with the environment we build and out (an
// inheritable handle) as its standard output and error.
Result<Started> start(const Command& command, HANDLE out) {
    auto app = programPath(command.program);
    if (!app) return app.error();
    const std::string line = command.commandLine.empty()
                                 ? joinCommandLine(command.program, command.args)
                                 : command.commandLine;
    auto wline = u16(line);
    if (!wline) return nulTextError();
    const std::wstring dir = systemDir();
    if (dir.empty()) return lastError();
    // Never the environment we were given: the system's own, with the user's folders.
    auto environment = childEnvironmentBlock();
    if (!environment) return environment.error();
    auto in = nulDevice(GENERIC_READ);
    if (!in) return in.error();
    auto job = newJob();
    if (!job) return job.error();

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
    // Suspended until it is in the job, so that nothing it starts can escape the job.
    if (!CreateProcessW(app->c_str(), mutableLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT |
                            CREATE_UNICODE_ENVIRONMENT,
                        environment->data(), dir.c_str(), &si.StartupInfo, &pi))
        return lastError();
    Handle thread(pi.hThread);
    Started s{std::move(*job), Handle(pi.hProcess)};
    if (!AssignProcessToJobObject(s.job.get(), s.process.get())) {
        const Error e = lastError();
        TerminateProcess(s.process.get(), kEndedCode);
        return e;
    }
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        const Error e = lastError();
        TerminateJobObject(s.job.get(), kEndedCode);
        return e;
    }
    return s;
}

// How the wait for a command ended.
struct WaitResult {
    Status failure;                     // the wait itself failed
    std::optional<std::uint32_t> code;  // nullopt: the exit code could not be read
    bool timedOut = false;              // still running at its limit, so ended
    bool stopped = false;               // its stop was asked for, so ended
};

DWORD milliseconds(std::chrono::milliseconds limit) {
    return static_cast<DWORD>(std::clamp<std::int64_t>(limit.count(), 0, INFINITE - 1));
}

// Waits for the command until its limit, or until its stop is asked for, then ends what is left
// of its tree: all of it when the command still runs, the processes it left running when it
// has ended (so that none of them holds its pipe open or outlives it).
WaitResult waitFor(const Started& s, std::chrono::milliseconds limit, std::stop_token stop = {}) {
    DWORD w;
    DWORD waitError;
    if (stop.stop_possible()) {
        // The stop is looked at between short waits rather than signalled: under Wine 8 a
        // waiting thread at times never learns of an event set meanwhile, and the command
        // then outlived its stop.
        const ULONGLONG deadline = GetTickCount64() + milliseconds(limit);
        for (;;) {
            const ULONGLONG now = GetTickCount64();
            const DWORD slice =
                now >= deadline
                    ? 0
                    : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, kStopPollMs));
            w = WaitForSingleObject(s.process.get(), slice);
            waitError = GetLastError();
            if (w != WAIT_TIMEOUT) break;
            if (stop.stop_requested()) {
                w = WAIT_OBJECT_0 + 1;
                break;
            }
            if (GetTickCount64() >= deadline) break;
        }
    } else {
        w = WaitForSingleObject(s.process.get(), milliseconds(limit));
        waitError = GetLastError();
    }
    TerminateJobObject(s.job.get(), kEndedCode);
    if (w == WAIT_FAILED) return {winError(waitError), std::nullopt};
    if (w != WAIT_OBJECT_0) {
        WaitForSingleObject(s.process.get(), kEndGrace);
        return {{}, std::nullopt, w != WAIT_OBJECT_0 + 1, w == WAIT_OBJECT_0 + 1};
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(s.process.get(), &code)) return {{}, std::nullopt};
    return {{}, code};
}

// Waits for the read in progress (ready); false when the reader is to give up. Once `ended`
// is set, the wait lasts until drainUntil at the most.
bool awaitRead(HANDLE ready, HANDLE ended, std::optional<ULONGLONG>& drainUntil) {
    if (!drainUntil) {
        HANDLE both[2] = {ready, ended};
        // Bounded all the same: the waiter sets `ended` once the command's own time-limited
        // wait is over and its tree has been ended.
        const DWORD w = WaitForMultipleObjects(2, both, FALSE, INFINITE);
        if (w == WAIT_OBJECT_0) return true;
        if (w != WAIT_OBJECT_0 + 1) return false;
        drainUntil = GetTickCount64() + kDrainGrace;
    }
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < *drainUntil ? static_cast<DWORD>(*drainUntil - now) : 0;
    return WaitForSingleObject(ready, left) == WAIT_OBJECT_0;
}

// Reads the pipe, handing every piece to onBytes, until it is closed or, once the tree has
// ended (`ended` set), until it has stayed silent for kDrainGrace.
void readPipe(HANDLE pipe, HANDLE ended, const std::function<void(std::string_view)>& onBytes) {
    Handle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ready) return;
    std::string chunk(kReadChunk, '\0');
    std::optional<ULONGLONG> drainUntil;
    for (;;) {
        OVERLAPPED ov{};
        ov.hEvent = ready.get();
        // The end of the pipe: everything written has been read.
        if (!ReadFile(pipe, chunk.data(), kReadChunk, nullptr, &ov) &&
            GetLastError() != ERROR_IO_PENDING)
            return;
        const bool arrived = awaitRead(ready.get(), ended, drainUntil);
        if (!arrived) CancelIoEx(pipe, &ov);
        DWORD got = 0;
        const bool ok = GetOverlappedResult(pipe, &ov, &got, TRUE);
        // A command's zero-length write reads as 0 bytes: only the end of the pipe ends it.
        if (got) onBytes(std::string_view(chunk.data(), got));
        if (!ok || !arrived) return;
    }
}

// Runs the command with its output on one pipe, handing every piece read to onBytes on the
// calling thread, until the command has ended and the pipe is drained.
Result<WaitResult> runPiped(const Command& command,
                            const std::function<void(std::string_view)>& onBytes) {
    auto pipe = outputPipe();
    if (!pipe) return pipe.error();
    Handle ended(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ended) return lastError();
    auto started = start(command, pipe->write.get());
    if (!started) return started.error();

    // The waiter ends the tree (at the limit, or what is left of it when the command has
    // ended), closes our writing end and tells the reader; the pipe then closes as soon as
    // everything the tree wrote has been read.
    std::promise<WaitResult> slot;
    auto result = slot.get_future();
    std::jthread waiter([&] {
        slot.set_value(waitFor(*started, command.limit, command.stop));
        pipe->write.reset();
        SetEvent(ended.get());
    });
    // Declared after the waiter so that it is closed first on every way out: a command still
    // writing then fails instead of waiting for a reader, and the waiter can be joined.
    Handle reader(std::move(pipe->read));
    readPipe(reader.get(), ended.get(), onBytes);
    return result.get();
}

}  // namespace

Status RealRunner::streamCmd(const Command& command, const run::Emitter& emit) {
    run::LineSplitter lines;
    auto sink = [&](std::string_view line) { run::emitOutputLine(line, emit); };
    auto waited = runPiped(command, [&](std::string_view bytes) { lines.feed(bytes, sink); });
    if (!waited) return waited.error();
    lines.finish(sink);
    if (waited->timedOut) return run::timeoutError(command.program, command.limit);
    if (waited->stopped) return run::stoppedError(command.program);
    if (!waited->failure) return waited->failure;
    if (waited->code == 0u) return {};
    return run::exitCodeError(waited->code);
}

std::string RealRunner::outputOf(const Command& command) {
    std::string out;
    (void)runPiped(command, [&](std::string_view bytes) { out.append(bytes); });
    return run::decode(out);
}

Status RealRunner::sysRun(const std::string& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit) {
    auto nul = nulDevice(GENERIC_WRITE);
    if (!nul) return nul.error();
    auto started = start(run::hidden(program, args, limit), nul->get());
    if (!started) return started.error();
    const WaitResult waited = waitFor(*started, limit);
    if (waited.timedOut) return run::timeoutError(program, limit);
    if (!waited.failure) return waited.failure;
    if (waited.code == 0u) return {};
    return run::exitStatusError(waited.code);
}

}  // namespace raz::run::win32
