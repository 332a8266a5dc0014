// What every started process gets: an environment and a program path from Windows, whatever
// the environment this program was started with says.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

#include "monitor/nvidia_smi.hpp"
#include "winapi/environment.hpp"

namespace raz {
namespace {

using winapi::EnvVars;

// Each char goes through unsigned char first, because toupper is undefined for a negative value
// other than EOF, which a byte above 0x7F becomes where char is signed.
std::string upperText(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A hostile environment of our own: every variable a program without elevation can set
// points at a folder of the user's or carries code.
std::string hostile(std::string_view name) {
    // std::less<> lets find take the string_view as it is, without building a std::string for each
    // lookup.
    static const std::map<std::string, std::string, std::less<>> vars = {
        {"PATH", "C:\\Users\\p\\bin;C:\\Windows\\System32"},
        {"PATHEXT", ".BAT;.EXE"},
        {"ComSpec", "C:\\Users\\p\\cmd.exe"},
        {"PSModulePath", "C:\\Users\\p\\Modules"},
        {"SystemRoot", "C:\\Users\\p"},
        {"SystemDrive", "C:'; Remove-Item C:\\x; '"},
        {"ProgramFiles", "C:\\Users\\p\\PF"},
        {"USERPROFILE", "C:\\Users\\p"},
        {"LOCALAPPDATA", "C:\\Users\\p\\AppData\\Local"},
        {"TEMP", "C:\\Users\\p\\AppData\\Local\\Temp"},
        {"USERNAME", "p"}};
    auto it = vars.find(name);
    // An unset variable reads as an empty string, so a name left out of the table, such as
    // APPDATA, looks unset to the caller.
    return it == vars.end() ? std::string() : it->second;
}

// Folds names to upper case so the comparison does not depend on spelling. emplace refuses a name
// already there, so two entries differing only in case, such as Path and PATH, fail the test
// instead of one hiding the other.
std::map<std::string, std::string> asMap(const EnvVars& vars) {
    std::map<std::string, std::string> out;
    for (const auto& [n, v] : vars) EXPECT_TRUE(out.emplace(upperText(n), v).second) << n;
    return out;
}

TEST(ChildEnvironment, OnlyTheUsersFoldersComeFromOurEnvironment) {
    // The system's block carries unexpanded %SystemRoot% values and three entries that must not
    // reach the child: a name with a NUL inside, a name starting with '=' and a value with a NUL
    // inside. Those two strings are given their lengths, 8 and 3, because a plain literal would
    // end at the NUL.
    const EnvVars system = {{"SystemRoot", "C:\\Windows"},
                            {"ProgramFiles", "C:\\Program Files"},
                            {"SystemDrive", "C:"},
                            {"Path", "%SystemRoot%\\system32"},
                            {"ComSpec", "%SystemRoot%\\system32\\cmd.exe"},
                            {"windir", "C:\\Windows"},
                            {std::string("bad\0name", 8), "x"},
                            {"=C:", "C:\\"},
                            {"NUL", std::string("a\0b", 3)}};
    // The last argument lists the system folders. The expected PATH is built on them, not on the
    // system's Path value nor on the one from hostile.
    const EnvVars env =
        winapi::childEnvironment(system, hostile, {"C:\\Windows\\System32", "C:\\Windows"});
    const auto m = asMap(env);
    // APPDATA is not set on our side, so the child has none.
    const std::map<std::string, std::string> want = {
        {"COMSPEC", "C:\\Windows\\System32\\cmd.exe"},
        {"LOCALAPPDATA", "C:\\Users\\p\\AppData\\Local"},
        {"NODEFAULTCURRENTDIRECTORYINEXEPATH", "1"},
        {"PATH",
         "C:\\Windows\\System32;C:\\Windows;C:\\Windows\\System32\\Wbem;"
         "C:\\Windows\\System32\\WindowsPowerShell\\v1.0"},
        {"PROGRAMFILES", "C:\\Program Files"},
        {"PSMODULEPATH", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\Modules"},
        {"SYSTEMDRIVE", "C:"},
        {"SYSTEMROOT", "C:\\Windows"},
        {"TEMP", "C:\\Users\\p\\AppData\\Local\\Temp"},
        {"USERNAME", "p"},
        {"USERPROFILE", "C:\\Users\\p"},
        {"WINDIR", "C:\\Windows"}};
    // Whole maps are compared, so a variable too many fails as surely as a missing one: PATHEXT is
    // set only in hostile and must not appear.
    EXPECT_EQ(m, want);
    // Sorted without case, as CreateProcess wants the block.
    for (std::size_t i = 1; i < env.size(); ++i)
        EXPECT_LT(upperText(env[i - 1].first), upperText(env[i].first));
    // Names keep the system's spelling.
    EXPECT_EQ(env.front().first, "ComSpec");
}

TEST(ToolPath, ToolsComeFromTheSystemFolderAndNeverFromASearch) {
    const std::string sys = "C:\\Windows\\System32";
    // nullopt means the program is refused. A bare name is placed in the system folder, PowerShell
    // in its own subfolder whatever the case it was asked in, and a full drive or share path comes
    // back unchanged. "C:cmd.exe" is refused because Windows resolves it against the current
    // folder of drive C.
    const struct {
        const char* program;
        std::optional<std::string> path;
    } cases[] = {
        {"cmd.exe", "C:\\Windows\\System32\\cmd.exe"},
        {"reg.exe", "C:\\Windows\\System32\\reg.exe"},
        {"powershell.exe", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
        {"PowerShell.exe", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
        {"C:\\Program Files\\NVIDIA Corporation\\NVSMI\\nvidia-smi.exe",
         "C:\\Program Files\\NVIDIA Corporation\\NVSMI\\nvidia-smi.exe"},
        {"\\\\server\\share\\x.exe", "\\\\server\\share\\x.exe"},
        {".\\cmd.exe", std::nullopt},
        {"bin\\cmd.exe", std::nullopt},
        {"C:cmd.exe", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(winapi::toolPath(c.program, sys), c.path) << c.program;
    EXPECT_EQ(winapi::toolPath("cmd.exe", ""), std::nullopt);
    // A system folder that is itself relative would give "System32\cmd.exe", which depends on the
    // current folder, so even a known tool gets no path.
    EXPECT_EQ(winapi::toolPath("cmd.exe", "System32"), std::nullopt);
}

TEST(DriveOf, OneLetterAndAColon) {
    EXPECT_EQ(winapi::driveOf("C:"), "C:");
    EXPECT_EQ(winapi::driveOf("d:"), "D:");
    // The last entry is a capital C with cedilla in UTF-8, two bytes before the colon: only an
    // ASCII letter counts. "C:'" shows that nothing may follow the colon, as the text in hostile's
    // SystemDrive does.
    for (const char* bad : {"", "C", "C:\\", "CC:", "1:", ":C", "C;", "C:'", "\xC3\x87:"})
        EXPECT_EQ(winapi::driveOf(bad), std::nullopt) << bad;
}

TEST(NvidiaSmi, SystemFolderFirstThenProgramFiles) {
    std::set<std::string> files;
    // Captures files by reference, so each insert below is seen by the next call.
    auto exists = [&](const std::string& p) { return files.count(p) != 0; };
    const std::string sys = "C:\\Windows\\System32", pf = "C:\\Program Files";
    EXPECT_EQ(monitor::nvidiaSmi(sys, pf, exists), "");
    files.insert("C:\\Program Files\\NVIDIA Corporation\\NVSMI\\nvidia-smi.exe");
    EXPECT_EQ(monitor::nvidiaSmi(sys, pf, exists),
              "C:\\Program Files\\NVIDIA Corporation\\NVSMI\\nvidia-smi.exe");
    // Both copies exist from here on, so the answer shows which folder wins.
    files.insert("C:\\Windows\\System32\\nvidia-smi.exe");
    EXPECT_EQ(monitor::nvidiaSmi(sys, pf, exists), "C:\\Windows\\System32\\nvidia-smi.exe");
    // Unknown folders are not searched as relative ones.
    files = {"nvidia-smi.exe", "NVIDIA Corporation\\NVSMI\\nvidia-smi.exe"};
    // Both names in the set are what joining an empty folder could produce, so a lookup that tried
    // them would find one and return it instead of an empty string.
    EXPECT_EQ(monitor::nvidiaSmi("", "", exists), "");
}

}  // namespace
}  // namespace raz
