#include "main/window.hpp"

#include <filesystem>
#include <system_error>

#include "core/paths.hpp"
#include "winapi/cmdline.hpp"

namespace raz::app {

bool pathExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(fsPath(path), ec).type() !=
               std::filesystem::file_type::not_found &&
           !ec;
}

std::vector<std::string> browserCandidates(winapi::System& sys, winapi::Registry& reg) {
    const std::string edge = "Microsoft\\Edge\\Application\\msedge.exe";
    const std::string chrome = "Google\\Chrome\\Application\\chrome.exe";
    const std::string pf86 = sys.env("ProgramFiles(x86)");
    const std::string pf = sys.env("ProgramFiles");
    const std::string local = sys.env("LOCALAPPDATA");
    std::vector<std::string> list = {joinPath(pf86, edge), joinPath(pf, edge),
                                     joinPath(local, edge)};
    auto appPath = winapi::regString(
        reg, winapi::Root::LocalMachine,
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe", "");
    if (appPath && !appPath->empty()) list.push_back(*appPath);
    list.push_back(joinPath(pf, chrome));
    list.push_back(joinPath(pf86, chrome));
    list.push_back(joinPath(local, chrome));
    return list;
}

std::string findBrowser(winapi::System& sys, winapi::Registry& reg, const ExistsFn& exists) {
    for (const auto& c : browserCandidates(sys, reg))
        if (exists(c)) return c;
    return {};
}

std::vector<std::string> windowArgs(const std::string& address, const std::string& profileDir) {
    return {"--app=" + address,       "--user-data-dir=" + profileDir,
            "--no-first-run",         "--no-default-browser-check",
            "--window-size=1220,800", "--disable-features=Translate,msEdgeSidebarV2",
            "--disable-extensions"};
}

Status openWindow(winapi::System& sys, winapi::Registry& reg, const ExistsFn& exists,
                  const std::string& appDir, const std::string& address) {
    const std::string browser = findBrowser(sys, reg, exists);
    if (browser.empty()) return sys.shellExec("open", address, "", "");
    const auto args = windowArgs(address, joinPath(appDir, kWindowProfile));
    return sys.startDetached(browser, winapi::joinCommandLine(browser, args));
}

}  // namespace raz::app
