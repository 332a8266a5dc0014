// The small Windows services the shell needs: elevation, the single-instance mutex,
// message boxes, the shell's "open"/"runas", secure random bytes, environment, memory
// status, starting a visible program, the system folder and the process's safe defaults. The real
// implementation lives in win32/; tests use fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/result.hpp"

namespace raz::winapi {

// GlobalMemoryStatusEx's MEMORYSTATUSEX, sizes in bytes.
struct MemStatus {
    std::uint32_t MemoryLoad = 0;
    std::uint64_t TotalPhys = 0;
    std::uint64_t AvailPhys = 0;
    std::uint64_t TotalPageFile = 0;
    std::uint64_t AvailPageFile = 0;
    std::uint64_t TotalVirtual = 0;
    std::uint64_t AvailVirtual = 0;
    std::uint64_t AvailExtendedVirtual = 0;
};

// Folders Windows knows by id, read from the shell (never from the environment, which the
// user sets).
enum class KnownFolder { LocalAppData, Profile, Windows, ProgramData };

class System {
  public:
    virtual ~System() = default;

    virtual bool isUserAnAdmin() = 0;
    // The account this program runs as, "DOMÍNIO\\nome", when it is not the desktop's: a
    // standard user typed an administrator's password, so HKCU, LOCALAPPDATA and Documents are
    // that administrator's, not the player's. Empty when they are the same or it cannot be told.
    virtual std::string otherAccount() = 0;
    // Full path of the running executable.
    virtual std::string exePath() = 0;
    // True when this copy may run (see singleInstance in system.cpp of win32/).
    virtual bool singleInstance() = 0;
    // Closes the single-instance mutex early (update restart).
    virtual void releaseSingleInstance() = 0;
    virtual void msgBox(const std::string& caption, const std::string& text) = 0;
    // ShellExecuteW with SW_SHOWNORMAL; empty texts pass as null pointers.
    virtual Status shellExec(const std::string& verb, const std::string& file,
                             const std::string& params, const std::string& dir) = 0;
    // Opens the address as the player, not as administrator: through the desktop's own shell
    // (the shell window's IShellDispatch2::ShellExecute), so the default browser starts with
    // the player's rights. An error when there is no desktop shell to ask.
    virtual Status openAsDesktopUser(const std::string& address) = 0;
    // n bytes from the system's cryptographically secure generator.
    virtual std::string randomBytes(std::size_t n) = 0;
    // The value of an environment variable, empty when unset.
    virtual std::string env(const std::string& name) = 0;
    virtual std::optional<MemStatus> memStatus() = 0;
    // GetTickCount64: milliseconds since Windows started.
    virtual std::uint64_t tickCount64() = 0;
    // Starts a program with its window shown and forgets it (no handle is kept).
    virtual Status startDetached(const std::string& exe, const std::string& commandLine) = 0;
    // The system folder (GetSystemDirectoryW), C:\Windows\System32; empty when unknown.
    virtual std::string systemDir() = 0;
    // Acts with the player's own rights on this thread until the result goes: the desktop
    // shell's token, duplicated for impersonation (an elevated process's linked token is only
    // an identification token and cannot serve). Work on the player's own files runs inside
    // it, so that a link there leads only where the player could go anyway; our own folder,
    // which the player cannot write, stays outside it. An error when no shell runs (the caller
    // then keeps to the strict form).
    virtual Result<std::shared_ptr<void>> actAsPlayer() = 0;
    // A known folder's full path (SHGetKnownFolderPath); empty when unknown.
    virtual std::string knownFolder(KnownFolder which) = 0;
    // Folders as Windows knows them, never from the environment (which a program without
    // elevation can set): the shared Windows folder (GetSystemWindowsDirectoryW), Program
    // Files and Program Files (x86) (SHGetKnownFolderPath). Empty when unknown.
    virtual std::string windowsDir() = 0;
    virtual std::string programFiles() = 0;
    virtual std::string programFilesX86() = 0;
    // First thing at start: libraries load only from the system folder, and the current folder
    // becomes the system folder, so that neither a library nor a program planted beside the
    // executable or in the folder it was started from is ever picked up. Where Windows has it
    // (Windows 11, Windows 10 22H2), the process also stops following junctions made by
    // programs without elevation (the redirection trust policy); elsewhere that part is
    // skipped without a word.
    virtual Status secureProcessDefaults() = 0;
};

// n random bytes as 2n lower-case hexadecimal digits, high nibble first.
std::string randHex(System& sys, std::size_t n);
// Unix seconds at which Windows started: now minus GetTickCount64 (rounded down).
std::int64_t bootTime(Clock& clock, System& sys);
std::string hexOf(std::string_view bytes);
// Opens a web address of the outside world (a vendor's page, the update's download page) as
// the player: only an https address of printable characters and at most 2048 bytes. The error
// names the address, so the page can show it to be copied when it cannot be opened.
Status openWebAddress(System& sys, std::string_view url);

// The drive Windows is on ("C:"), from the Windows folder; nullopt when that does not start
// with one letter and a colon.
std::optional<std::string> systemDrive(System& sys);

}  // namespace raz::winapi
