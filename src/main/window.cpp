#include "main/window.hpp"

#include "core/paths.hpp"
#include "core/text.hpp"
#include "winapi/cmdline.hpp"

namespace raz::app {

namespace {

// Whether path is a file inside one of the folders (compared without case, at a separator),
// with no ".." step that could climb out of it.
bool insideOneOf(std::string_view path, std::initializer_list<std::string_view> folders) {
    if (path.find("..") != std::string_view::npos || path.find('/') != std::string_view::npos)
        return false;
    for (std::string_view folder : folders) {
        while (!folder.empty() && folder.back() == '\\') folder.remove_suffix(1);
        if (folder.size() < 3 || path.size() <= folder.size() + 1) continue;
        if (equalsNoCase(path.substr(0, folder.size()), folder) && path[folder.size()] == '\\')
            return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> browserCandidates(winapi::System& sys, winapi::Registry& reg) {
    // Only machine-wide installs: the browser runs as administrator, and a folder of the
    // user's own (LOCALAPPDATA) can be written by any program the user runs.
    const std::string edge = "Microsoft\\Edge\\Application\\msedge.exe";
    const std::string chrome = "Google\\Chrome\\Application\\chrome.exe";
    const std::string pf86 = sys.programFilesX86();
    const std::string pf = sys.programFiles();
    std::vector<std::string> list;
    auto add = [&](const std::string& base, const std::string& leaf) {
        if (!base.empty()) list.push_back(joinPath(base, leaf));
    };
    add(pf86, edge);
    add(pf, edge);
    auto appPath = winapi::regString(
        reg, winapi::Root::LocalMachine,
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe", "");
    if (appPath && insideOneOf(*appPath, {pf, pf86})) list.push_back(*appPath);
    add(pf, chrome);
    add(pf86, chrome);
    return list;
}

std::string findBrowser(winapi::System& sys, winapi::Registry& reg, const ExistsFn& exists) {
    for (const auto& c : browserCandidates(sys, reg))
        if (exists(c)) return c;
    return {};
}

// IntensiveWakeUpThrottling off: a page hidden for a minute would otherwise wake up once a
// minute (the window's stream still keeps the program). Nothing here keeps a hidden page at
// full priority or painting: that time belongs to the game.
std::vector<std::string> windowArgs(const std::string& address, const std::string& profileDir) {
    return {"--app=" + address,
            "--user-data-dir=" + profileDir,
            "--no-first-run",
            "--no-default-browser-check",
            "--window-size=1220,800",
            "--disable-features=Translate,msEdgeSidebarV2,IntensiveWakeUpThrottling",
            "--disable-extensions"};
}

Status openWindow(winapi::System& sys, winapi::Registry& reg, const ExistsFn& exists,
                  const std::string& appDir, const std::string& address) {
    const std::string browser = findBrowser(sys, reg, exists);
    if (browser.empty()) {
        // Our own page, opened in the player's default browser by the desktop's shell, never
        // elevated; with no shell to ask, the player is shown the address to copy.
        if (!sys.openAsDesktopUser(address))
            sys.msgBox("RAZ Edevuradov",
                       "Nenhum navegador foi encontrado. Abra este endereço no seu navegador "
                       "(Ctrl+C copia esta mensagem): " +
                           address);
        return {};
    }
    const auto args = windowArgs(address, joinPath(appDir, kWindowProfile));
    return sys.startDetached(browser, winapi::joinCommandLine(browser, args));
}

}  // namespace raz::app
