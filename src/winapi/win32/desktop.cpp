/*
 * Carries display, privilege and standby-list requests to Windows and turns the answers into the
 * program's own types. enumMode keeps the whole mode record in raw, and changeFrequency needs that
 * record back to build its request. enablePrivilege alters the token of the whole process, so its
 * effect outlasts the call. The object itself holds no state.
 */
#include "winapi/win32/desktop.hpp"

#include <cstring>

#include "winapi/text.hpp"
#include "winapi/win32/win32.hpp"

namespace raz::winapi::win32 {
namespace {

// The records are exchanged with Windows as laid out there.
static_assert(sizeof(DEVMODEW) == 220);
static_assert(sizeof(DISPLAY_DEVICEW) == 840);

constexpr ULONG kSystemMemoryListInformation = 80;
constexpr ULONG kMemoryPurgeStandbyList = 4;
constexpr std::int32_t kStatusProcedureNotFound = static_cast<std::int32_t>(0xC000007A);

template <std::size_t N>
std::string fixedText(const wchar_t (&text)[N]) {
    // The length search stops at N, so a field filled to its last unit without a terminator is not
    // read past its end.
    return u8(std::wstring_view(text, wcsnlen(text, N)));
}

}  // namespace

std::optional<DisplayDevice> RealDesktop::displayDevice(std::uint32_t index) {
    DISPLAY_DEVICEW dd;
    std::memset(&dd, 0, sizeof dd);
    // Windows reads the size member to learn which layout it was given, so it must be set before
    // the call.
    dd.cb = sizeof dd;
    if (!EnumDisplayDevicesW(nullptr, index, &dd, 0)) return std::nullopt;
    return DisplayDevice{fixedText(dd.DeviceName), fixedText(dd.DeviceString), dd.StateFlags};
}

std::optional<DisplayMode> RealDesktop::enumMode(std::string_view device, std::uint32_t index) {
    auto name = u16(device);
    if (!name) return std::nullopt;
    DEVMODEW dm;
    std::memset(&dm, 0, sizeof dm);
    dm.dmSize = sizeof dm;
    if (!EnumDisplaySettingsW(name->c_str(), index, &dm)) return std::nullopt;
    return DisplayMode{dm.dmPelsWidth, dm.dmPelsHeight, dm.dmDisplayFrequency,
                       std::string(reinterpret_cast<const char*>(&dm), sizeof dm)};
}

bool RealDesktop::changeFrequency(std::string_view device, const DisplayMode& mode,
                                  std::uint32_t hz, bool persist) {
    auto name = u16(device);
    // The copy below reads a full DEVMODEW from raw, so a mode with any other size, such as an
    // empty one, is refused.
    if (!name || mode.raw.size() != sizeof(DEVMODEW)) return false;
    DEVMODEW dm;
    std::memcpy(&dm, mode.raw.data(), sizeof dm);
    dm.dmDisplayFrequency = hz;
    // Only the frequency is marked as a member to apply; the width and height copied from raw are
    // not part of the request.
    dm.dmFields = DM_DISPLAYFREQUENCY;
    // Without persist the change applies now but is not stored in the registry. Any other result,
    // including one that asks for a restart, gives false.
    return ChangeDisplaySettingsExW(name->c_str(), &dm, nullptr, persist ? CDS_UPDATEREGISTRY : 0,
                                    nullptr) == DISP_CHANGE_SUCCESSFUL;
}

Status RealDesktop::enablePrivilege(std::string_view name) {
    auto wname = u16(name);
    if (!wname) return nulTextError();
    HANDLE t = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &t))
        return lastError();
    Handle token(t);
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // A privilege's LUID may differ after a restart, so it is looked up by name each time.
    if (!LookupPrivilegeValueW(nullptr, wname->c_str(), &tp.Privileges[0].Luid)) return lastError();
    if (!AdjustTokenPrivileges(token.get(), FALSE, &tp, 0, nullptr, nullptr)) return lastError();
    return {};
}

std::int32_t RealDesktop::purgeStandbyList() {
    // Not in the SDK's import libraries: looked up in ntdll, which every process has loaded.
    using SetInfo = LONG(NTAPI*)(ULONG, PVOID, ULONG);
    // This call adds no reference to the module, so there is nothing to free.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto set = ntdll ? reinterpret_cast<SetInfo>(
                           reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetSystemInformation")))
                     : nullptr;
    // The failure is reported as an NTSTATUS, the same kind of code the call itself returns.
    if (!set) return kStatusProcedureNotFound;
    ULONG command = kMemoryPurgeStandbyList;
    return set(kSystemMemoryListInformation, &command, sizeof command);
}

}  // namespace raz::winapi::win32
