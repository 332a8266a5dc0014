// powercfg.exe stand-in of the test machine (Wine has none). Keeps the power schemes, the
// active scheme, the setting values of each scheme and the hibernate switch in
// C:\raz-machine\powercfg.json (deleted = a fresh Windows with its three schemes), and answers
// in the English forms that Windows prints. "/duplicatescheme" copies under the target GUID, or
// under a new one without a target, and prints the copy's line. "/hibernate" also writes
// HibernateEnabled, as Windows does, so the registry shows it. With
// C:\raz-machine\powercfg-lento.txt holding a number of milliseconds, each call waits that long
// first (an action that takes its time).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "standin.hpp"

namespace {

using raz::lowerText;
using standin::json;
using standin::say;

const standin::StateFile kStateFile(L"powercfg");

constexpr const char* kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
constexpr const char* kHigh = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
constexpr const char* kSaver = "a1841308-3541-4fab-bc81-f71556f20b4a";
constexpr const char* kUsbGroup = "2a737441-1930-4402-8d77-b2bebba308a3";
constexpr const char* kUsbSuspend = "48e6b7a6-50f5-4782-a5d4-53bb8f07e226";

constexpr const char* kNoScheme = "The power scheme, subgroup or setting specified does not exist.";
constexpr const char* kBadArgs = "Invalid Parameters -- try \"/?\" for help";

struct KeyCloser {
    void operator()(HKEY k) const { RegCloseKey(k); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

json scheme(const char* guid, const char* name, const char* description) {
    json values = json::object();
    // Windows ships USB selective suspend enabled both plugged in and on battery.
    values[std::string(kUsbGroup) + "/" + kUsbSuspend] = {{"ac", 1}, {"dc", 1}};
    return {{"guid", guid}, {"name", name}, {"description", description}, {"values", values}};
}

json freshMachine() {
    return {{"active", kBalanced},
            {"hibernate", true},
            {"schemes", json::array({scheme(kBalanced, "Balanced",
                                            "Automatically balances performance with energy "
                                            "consumption on capable hardware."),
                                     scheme(kHigh, "High performance",
                                            "Favors performance, but may use more energy."),
                                     scheme(kSaver, "Power saver",
                                            "Saves energy by reducing your computer's "
                                            "performance where possible.")})}};
}

std::string resolveScheme(const json& state, const std::string& arg) {
    const std::string a = lowerText(arg);
    if (a == "scheme_current") return state["active"].get<std::string>();
    if (a == "scheme_balanced") return kBalanced;
    if (a == "scheme_min") return kHigh;
    if (a == "scheme_max") return kSaver;
    return a;
}

json* findScheme(json& state, const std::string& guid) {
    for (auto& s : state["schemes"]) {
        if (s["guid"] == guid) return &s;
    }
    return nullptr;
}

std::string schemeLine(const json& s) {
    return "Power Scheme GUID: " + s["guid"].get<std::string>() + "  (" +
           s["name"].get<std::string>() + ")";
}

bool parseValue(const std::string& text, unsigned long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, 0);
    return end && *end == '\0';
}

std::string newGuid() {
    std::random_device rd;
    std::uniform_int_distribution<int> hex(0, 15);
    const char* digits = "0123456789abcdef";
    std::string g;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) g += '-';
        g += digits[hex(rd)];
    }
    return g;
}

bool writeHibernateEnabled(DWORD value) {
    HKEY raw = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Power", 0,
                        nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &raw,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    Key key(raw);
    return RegSetValueExW(key.get(), L"HibernateEnabled", 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
}

int list(const json& state) {
    say("");
    say("Existing Power Schemes (* Active)");
    say("-----------------------------------");
    for (const auto& s : state["schemes"]) {
        say(schemeLine(s) + (s["guid"] == state["active"] ? " *" : ""));
    }
    return 0;
}

int getActive(json& state) {
    const json* s = findScheme(state, state["active"].get<std::string>());
    if (!s) return say(kNoScheme, 1);
    return say(schemeLine(*s));
}

int query(json& state, const std::vector<std::string>& args) {
    const std::string guid = resolveScheme(state, args.size() > 0 ? args[0] : "scheme_current");
    json* s = findScheme(state, guid);
    if (!s) return say(kNoScheme, 1);
    say(schemeLine(*s));
    std::vector<std::pair<std::string, std::string>> wanted;
    if (args.size() >= 3) {
        wanted.emplace_back(lowerText(args[1]), lowerText(args[2]));
    } else {
        for (const auto& [path, v] : (*s)["values"].items()) {
            const auto bar = path.find('/');
            if (args.size() == 2 && path.substr(0, bar) != lowerText(args[1])) continue;
            wanted.emplace_back(path.substr(0, bar), path.substr(bar + 1));
        }
    }
    for (const auto& [group, setting] : wanted) {
        const json values = (*s)["values"].value(group + "/" + setting, json::object());
        const bool usb = group == kUsbGroup && setting == kUsbSuspend;
        say("  Subgroup GUID: " + group + (usb ? "  (USB settings)" : ""));
        say("    Power Setting GUID: " + setting +
            (usb ? "  (USB selective suspend setting)" : ""));
        if (usb) {
            say("      Possible Setting Index: 000");
            say("      Possible Setting Friendly Name: Disabled");
            say("      Possible Setting Index: 001");
            say("      Possible Setting Friendly Name: Enabled");
        }
        char line[64];
        std::snprintf(line, sizeof line, "    Current AC Power Setting Index: 0x%08lx",
                      values.value("ac", 0ul));
        say(line);
        std::snprintf(line, sizeof line, "    Current DC Power Setting Index: 0x%08lx",
                      values.value("dc", 0ul));
        say(line);
        say("");
    }
    return 0;
}

int setValue(json& state, const std::vector<std::string>& args, const char* which) {
    unsigned long value = 0;
    if (args.size() != 4 || !parseValue(args[3], value)) return say(kBadArgs, 1);
    json* s = findScheme(state, resolveScheme(state, args[0]));
    if (!s) return say(kNoScheme, 1);
    (*s)["values"][lowerText(args[1]) + "/" + lowerText(args[2])][which] = value;
    return kStateFile.save(state) ? 0 : say("Unable to save the power settings.", 1);
}

// Windows keeps its own three schemes as templates: one deleted or hidden (as High performance
// is on PCs with Modern Standby) can still be copied.
const json* windowsScheme(const std::string& guid) {
    static const json fresh = freshMachine();
    for (const auto& s : fresh["schemes"])
        if (s["guid"] == guid) return &s;
    return nullptr;
}

int duplicate(json& state, const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) return say(kBadArgs, 1);
    const std::string source = resolveScheme(state, args[0]);
    const json* from = findScheme(state, source);
    // "noTemplates": a machine where a deleted scheme of Windows is gone for good.
    if (!from && !state.value("noTemplates", false)) from = windowsScheme(source);
    if (!from) return say(kNoScheme, 1);
    json copy = *from;
    copy["guid"] = args.size() == 2 ? lowerText(args[1]) : newGuid();
    if (findScheme(state, copy["guid"].get<std::string>())) {
        return say(
            "Unable to create a new power scheme. Cannot create a file when that file "
            "already exists.",
            1);
    }
    state["schemes"].push_back(copy);
    if (!kStateFile.save(state)) return say("Unable to save the power settings.", 1);
    return say(schemeLine(copy));
}

int changeName(json& state, const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 3) return say(kBadArgs, 1);
    json* s = findScheme(state, resolveScheme(state, args[0]));
    if (!s) return say(kNoScheme, 1);
    (*s)["name"] = args[1];
    if (args.size() == 3) (*s)["description"] = args[2];
    return kStateFile.save(state) ? 0 : say("Unable to save the power settings.", 1);
}

int remove(json& state, const std::vector<std::string>& args) {
    if (args.size() != 1) return say(kBadArgs, 1);
    const std::string guid = resolveScheme(state, args[0]);
    if (!findScheme(state, guid)) return say(kNoScheme, 1);
    if (guid == state["active"]) {
        return say(
            "Unable to perform operation. An unexpected error (0x65b) has occurred: "
            "Function failed during execution.",
            1);
    }
    auto& schemes = state["schemes"];
    for (auto it = schemes.begin(); it != schemes.end(); ++it) {
        if ((*it)["guid"] == guid) {
            schemes.erase(it);
            break;
        }
    }
    return kStateFile.save(state) ? 0 : say("Unable to save the power settings.", 1);
}

int setActive(json& state, const std::vector<std::string>& args) {
    if (args.size() != 1) return say(kBadArgs, 1);
    const std::string guid = resolveScheme(state, args[0]);
    if (!findScheme(state, guid)) return say(kNoScheme, 1);
    state["active"] = guid;
    return kStateFile.save(state) ? 0 : say("Unable to save the power settings.", 1);
}

int hibernate(json& state, const std::vector<std::string>& args) {
    const std::string a = args.empty() ? "on" : lowerText(args[0]);
    if (args.size() > 1 || (a != "on" && a != "off")) return say(kBadArgs, 1);
    state["hibernate"] = a == "on";
    if (!writeHibernateEnabled(a == "on" ? 1 : 0) || !kStateFile.save(state)) {
        return say("Hibernation failed with the following error: Access is denied.", 1);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (std::ifstream slow(L"C:\\raz-machine\\powercfg-lento.txt"); slow) {
        long ms = 0;
        if (slow >> ms && ms > 0 && ms < 120'000) Sleep(static_cast<DWORD>(ms));
    }
    std::vector<std::string> args = standin::utf8Args(argc, argv);
    if (args.empty()) return say(kBadArgs, 1);
    std::string option = lowerText(args[0]);
    if (option[0] != '/' && option[0] != '-') return say(kBadArgs, 1);
    option.erase(0, 1);
    args.erase(args.begin());

    standin::StateLock lock(L"Local\\raz-machine-powercfg");
    json state;
    if (!kStateFile.load(state, freshMachine()))
        return say("The power settings store is damaged.", 1);

    if (option == "list" || option == "l") return list(state);
    if (option == "getactivescheme") return getActive(state);
    if (option == "query" || option == "q") return query(state, args);
    if (option == "setacvalueindex") return setValue(state, args, "ac");
    if (option == "setdcvalueindex") return setValue(state, args, "dc");
    if (option == "duplicatescheme") return duplicate(state, args);
    if (option == "changename") return changeName(state, args);
    if (option == "delete" || option == "d") return remove(state, args);
    if (option == "setactive" || option == "s") return setActive(state, args);
    if (option == "hibernate" || option == "h") return hibernate(state, args);
    return say(kBadArgs, 1);
}
