#include "startup/startup.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "core/paths.hpp"
#include "core/text.hpp"
#include "core/utf.hpp"
#include "winapi/files.hpp"
#include "winapi/registry.hpp"
#include "winapi/system.hpp"

namespace raz::startup {
namespace {

using winapi::Root;

constexpr std::string_view kApproved =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\)";

struct RunKey {
    Root root;
    std::string_view path;
    std::string_view loc;
    std::string_view hive;
    std::string_view group;
};

constexpr std::array<RunKey, 3> kRunKeys{{
    {Root::CurrentUser, R"(Software\Microsoft\Windows\CurrentVersion\Run)", "HKCU|Run", "HKCU",
     "Run"},
    {Root::LocalMachine, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)", "HKLM|Run", "HKLM",
     "Run"},
    {Root::LocalMachine, R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Run)",
     "HKLM|Run32", "HKLM", "Run32"},
}};

struct StartupFolder {
    const char* variable;
    std::string_view tail;
    std::string_view loc;
    std::string_view hive;
};

constexpr std::array<StartupFolder, 2> kFolders{{
    {"APPDATA", R"(Microsoft\Windows\Start Menu\Programs\Startup)", "HKCU|StartupFolder", "HKCU"},
    {"ProgramData", R"(Microsoft\Windows\Start Menu\Programs\StartUp)", "HKLM|StartupFolder",
     "HKLM"},
}};

// Common heavy apps that nobody needs before opening them: matched as substrings of the
// lower-cased name and program, in this order.
constexpr std::array<std::string_view, 68> kSafeApps{
    "discord",     "spotify",        "steam",     "epic",      "ubisoft",     "uplay",
    "dropbox",     "synapse",        "razer",     "corsair",   "icue",        "acrobat",
    "adobe",       "creative cloud", "medal",     "teams",     "skype",       "slack",
    "lghub",       "logitech",       "wemod",     "blizzard",  "battle.net",  "battlenet",
    "onedrive",    "megasync",       "telegram",  "whatsapp",  "ccleaner",    "overwolf",
    "utorrent",    "qbittorrent",    "eadesktop", "ea app",    "origin",      "lightshot",
    "greenshot",   "sharex",         "yourphone", "phonelink", "zoom",        "riot",
    "galaxy",      "roblox",         "faceit",    "icloud",    "googledrive", "google drive",
    "steelseries", "parsec",         "opera",     "brave",     "edge",        "msedge",
    "cortana",     "xbox",           "gamebar",   "obs",       "streamlabs",  "nvidia broadcast",
    "anydesk",     "teamviewer",     "outplayed", "wallpaper", "rainmeter",   "notion",
    "figma",       "postman",
};
// An empty entry would match every text.
static_assert(std::ranges::none_of(kSafeApps, [](std::string_view app) { return app.empty(); }));

// Programs that drive a mouse, keyboard, headset or the sound: without them lighting, macros,
// equaliser or the microphone may stop working, so the bulk switch-off leaves them alone
// unless the player asks. Matched the same way.
constexpr std::array<std::string_view, 20> kDeviceApps{
    "razer",  "synapse",   "lghub",        "logitech",      "corsair", "icue",    "steelseries",
    "hyperx", "ngenuity",  "roccat",       "nahimic",       "realtek", "rtkaud",  "rthdvcpl",
    "dolby",  "maxxaudio", "sonic studio", "sound blaster", "audio",   "headset",
};
static_assert(std::ranges::none_of(kDeviceApps, [](std::string_view app) { return app.empty(); }));

Root rootOf(std::string_view hive) {
    return hive == "HKLM" ? Root::LocalMachine : Root::CurrentUser;
}

std::string approvalKey(std::string_view group) {
    std::string key(kApproved);
    key += group;
    return key;
}

// The size of the white-space character at i, or 0 when the character there is not one.
std::size_t spaceAt(std::string_view text, std::size_t i) {
    const CodePoint c = codePointAt(text, i);
    if (c.size == 0) return 0;
    return trimSpace(text.substr(i, c.size)).empty() ? c.size : 0;
}

// The first white-space separated token of cmd + " x".
std::string_view firstToken(std::string_view cmd) {
    std::size_t begin = 0;
    while (begin < cmd.size()) {
        const std::size_t n = spaceAt(cmd, begin);
        if (n == 0) break;
        begin += n;
    }
    if (begin == cmd.size()) return "x";
    std::size_t end = begin;
    while (end < cmd.size() && spaceAt(cmd, end) == 0) {
        const CodePoint c = codePointAt(cmd, end);
        end += c.size == 0 ? 1 : c.size;
    }
    return cmd.substr(begin, end - begin);
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// The last element of a path: trailing separators and a drive prefix ignored.
std::string_view lastElement(std::string_view path) {
    while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        path.remove_prefix(2);
    const auto sep = path.find_last_of("\\/");
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

void addRunKey(winapi::Registry& reg, const RunKey& key, std::vector<StartupItem>& out) {
    for (auto& [name, data] : reg.values(key.root, key.path)) {
        StartupItem item;
        item.enabled = approvedOn(reg, key.hive, key.group, name);
        item.safe = isSafeStartup(name, data);
        item.device = isDeviceStartup(name, data);
        item.loc = key.loc;
        item.name = name;
        item.cmd = std::move(data);
        out.push_back(std::move(item));
    }
}

void addFolder(winapi::Registry& reg, winapi::FileQueries& files, const std::string& base,
               const StartupFolder& folder, std::vector<StartupItem>& out) {
    // Without the variable the path would be relative: nothing to read.
    if (base.empty()) return;
    const std::string path = joinPath(base, folder.tail);
    auto entries = files.children(path, kMaxFolderEntries);
    if (!entries) return;
    for (const auto& e : *entries) {
        if (e.directory || equalsNoCase(e.name, "desktop.ini")) continue;
        StartupItem item;
        item.name = e.name;
        item.cmd = joinPath(path, e.name);
        item.loc = folder.loc;
        item.enabled = approvedOn(reg, folder.hive, "StartupFolder", e.name);
        item.safe = isSafeStartup(item.name, item.cmd);
        item.device = isDeviceStartup(item.name, item.cmd);
        out.push_back(std::move(item));
    }
}

}  // namespace

namespace {

// Whether one of the words is in the lower-cased name or the program's file name.
template <std::size_t N>
bool namedIn(const std::array<std::string_view, N>& words, std::string_view name,
             std::string_view cmd) {
    std::string_view element = firstToken(cmd);
    while (!element.empty() && element.front() == '"') element.remove_prefix(1);
    while (!element.empty() && element.back() == '"') element.remove_suffix(1);
    element = lastElement(element);
    std::string text;
    appendLower(text, name);
    text += ' ';
    appendLower(text, element);
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view app) { return text.find(app) != std::string::npos; });
}

}  // namespace

bool isSafeStartup(std::string_view name, std::string_view cmd) {
    return namedIn(kSafeApps, name, cmd);
}

bool isDeviceStartup(std::string_view name, std::string_view cmd) {
    return namedIn(kDeviceApps, name, cmd);
}

bool approvedOn(winapi::Registry& reg, std::string_view hive, std::string_view group,
                std::string_view name) {
    const auto value = winapi::regBinary(reg, rootOf(hive), approvalKey(group), name);
    if (!value || value->empty()) return true;
    return (static_cast<unsigned char>((*value)[0]) & 1) == 0;
}

std::vector<StartupItem> listStartup(winapi::Registry& reg, winapi::FileQueries& files,
                                     winapi::System& sys) {
    std::vector<StartupItem> items;
    for (const auto& key : kRunKeys) addRunKey(reg, key, items);
    for (const auto& folder : kFolders)
        addFolder(reg, files, sys.env(folder.variable), folder, items);

    // Sorted by lower-cased name, byte by byte; each name lowered once.
    std::vector<std::pair<std::string, StartupItem>> keyed;
    keyed.reserve(items.size());
    for (auto& item : items) {
        std::string key = lowerText(item.name);
        keyed.emplace_back(std::move(key), std::move(item));
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    items.clear();
    for (auto& k : keyed) items.push_back(std::move(k.second));
    return items;
}

std::optional<std::vector<StartupItem>> readStartup(winapi::Registry& reg,
                                                    winapi::FileQueries& files,
                                                    winapi::System& sys) {
    auto items = listStartup(reg, files, sys);
    // The first two Run keys: the user's and the machine's 64-bit one.
    if (items.empty() &&
        std::none_of(kRunKeys.begin(), kRunKeys.begin() + 2, [&reg](const RunKey& key) {
            return reg.keyInfo(key.root, key.path).has_value();
        }))
        return std::nullopt;
    return items;
}

bool knownLocation(std::string_view loc) {
    return std::ranges::any_of(kRunKeys, [&](const RunKey& k) { return k.loc == loc; }) ||
           std::ranges::any_of(kFolders, [&](const StartupFolder& f) { return f.loc == loc; });
}

Status toggleStartup(winapi::Registry& reg, std::string_view name, std::string_view loc, bool on) {
    // Only the five places Windows starts programs from: any other sub-key of StartupApproved
    // is not ours to write.
    if (!knownLocation(loc)) return fail("local inválido");
    const auto bar = loc.find('|');
    // Byte 0 says on (0x02) or off (0x03); Task Manager keeps the time of the switch in the
    // rest, which nothing needs: zeros.
    std::string data(12, '\0');
    data[0] = on ? '\x02' : '\x03';
    return reg.set(rootOf(loc.substr(0, bar)), approvalKey(loc.substr(bar + 1)), name,
                   winapi::kRegBinary, data);
}

Status Entries::toggleListed(std::string_view name, std::string_view loc, bool on) const {
    if (!knownLocation(loc)) return fail("local inválido");
    for (const auto& item : list())
        if (item.name == name && item.loc == loc)
            return toggleStartup(reg_, item.name, item.loc, on);
    return fail(kNaoListado);
}

Status desligarStartupSeguros(winapi::Registry& reg, winapi::FileQueries& files,
                              winapi::System& sys, const run::Emitter& emit) {
    int count = 0;
    for (const auto& item : listStartup(reg, files, sys)) {
        if (!item.enabled || !item.safe) continue;
        if (!toggleStartup(reg, item.name, item.loc, false)) continue;
        emit("out", "Desligado: " + item.name);
        ++count;
    }
    if (count > 0) {
        emit("ok", "[OK] " + countText(count, "programa desligado", "programas desligados") +
                       " da inicialização.");
        emit("out",
             "Eles não abrem mais junto com o Windows. Dá para religar na tela Inicialização ou no "
             "Gerenciador de Tarefas > Inicializar.");
    } else {
        emit("ok", "[OK] Nenhum programa dispensável está ligado na inicialização.");
    }
    return {};
}

}  // namespace raz::startup
