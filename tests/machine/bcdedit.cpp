// bcdedit.exe stand-in of the test machine (Wine has none). Keeps the elements of the
// running system's boot entry in C:\raz-machine\bcdedit.json (deleted = a fresh Windows
// entry) and answers "/enum", "/set" and "/deletevalue" in the English forms of Windows.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "standin.hpp"

namespace {

using raz::lowerText;
using standin::json;
using standin::say;

const standin::StateFile kStateFile(L"bcdedit");

constexpr const char* kDone = "The operation completed successfully.";
constexpr const char* kBadArgs =
    "The parameter is incorrect.\r\nRun \"bcdedit /?\" for command line assistance.";

// Elements whose data is a yes/no switch; bcdedit prints them as Yes or No.
constexpr std::array<std::string_view, 8> kSwitches = {
    "disabledynamictick", "useplatformclock", "useplatformtick", "bootlog", "quietboot", "sos",
    "recoveryenabled",    "isolatedcontext"};

// Every value is a string, even the yes/no and hexadecimal ones, because enumerate reads each one
// as a string.
json freshEntry() {
    return {{"identifier", "{current}"},
            {"device", "partition=C:"},
            {"path", "\\WINDOWS\\system32\\winload.efi"},
            {"description", "Windows 10"},
            {"locale", "en-US"},
            {"inherit", "{bootloadersettings}"},
            {"recoveryenabled", "Yes"},
            {"isolatedcontext", "Yes"},
            {"allowedinmemorysettings", "0x15000075"},
            {"osdevice", "partition=C:"},
            {"systemroot", "\\WINDOWS"},
            {"nx", "OptIn"},
            {"bootmenupolicy", "Standard"}};
}

// Only the running system's entry exists here; "{default}" names it too.
bool knownEntry(const std::string& id) {
    return id == "{current}" || id == "{default}";
}

// An identifier is checked but does not change the output: there is one entry, so "active", "all"
// and the known names print the same block.
int enumerate(const json& entry, const std::vector<std::string>& args) {
    if (args.size() > 1) return say(kBadArgs, 1);
    if (args.size() == 1) {
        const std::string id = lowerText(args[0]);
        if (!knownEntry(id) && id != "active" && id != "all") {
            return say(
                "The specified entry could not be found.\r\nThe system cannot find the "
                "file specified.",
                1);
        }
    }
    say("");
    say("Windows Boot Loader");
    say("-------------------");
    for (const auto& [name, value] : entry.items()) {
        std::string line = name;
        // Values start at column 24: "nx" is followed by 22 blanks. A name of 24 characters or
        // more still gets one blank, so name and value never run together.
        line.resize(std::max<std::size_t>(24, name.size() + 1), ' ');
        say(line + value.get<std::string>());
    }
    return 0;
}

// "/set [{id}] name value": the entry may be left out and then means the running system.
int set(json& entry, std::vector<std::string> args) {
    // A leading brace is what tells an identifier from an element name. Once it is removed, both
    // forms of the command leave exactly a name and a value.
    if (!args.empty() && args[0].starts_with("{")) {
        if (!knownEntry(lowerText(args[0]))) return say(kBadArgs, 1);
        args.erase(args.begin());
    }
    if (args.size() != 2) return say(kBadArgs, 1);
    const std::string name = lowerText(args[0]);
    std::string value = args[1];
    // Switches accept several spellings but are stored as one: "/set useplatformclock true" saves
    // "Yes". Other elements keep the value as typed, with its case.
    if (std::find(kSwitches.begin(), kSwitches.end(), name) != kSwitches.end()) {
        const std::string v = lowerText(value);
        if (v == "yes" || v == "on" || v == "true" || v == "1") {
            value = "Yes";
        } else if (v == "no" || v == "off" || v == "false" || v == "0") {
            value = "No";
        } else {
            // Returns before the entry is changed, so a rejected value leaves the stored one as it
            // was.
            return say("The element data is not valid.\r\n" + std::string(kBadArgs), 1);
        }
    }
    // Adds the element or overwrites it; names unknown to the fresh entry are accepted too.
    entry[name] = value;
    if (!kStateFile.save(entry))
        return say("The boot configuration data store could not be opened.", 1);
    return say(kDone);
}

int deleteValue(json& entry, std::vector<std::string> args) {
    if (!args.empty() && args[0].starts_with("{")) {
        if (!knownEntry(lowerText(args[0]))) return say(kBadArgs, 1);
        args.erase(args.begin());
    }
    if (args.size() != 1) return say(kBadArgs, 1);
    const std::string name = lowerText(args[0]);
    // Deleting an absent element is an error, so a second "/deletevalue" of the same name fails
    // where the first succeeded.
    if (!entry.contains(name)) {
        return say(
            "An error occurred while attempting to delete the specified data "
            "element.\r\nElement not found.",
            1);
    }
    // The element disappears from "/enum" altogether; it does not fall back to its value in
    // freshEntry.
    entry.erase(name);
    if (!kStateFile.save(entry))
        return say("The boot configuration data store could not be opened.", 1);
    return say(kDone);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args = standin::utf8Args(argc, argv);
    // Run without arguments, it lists the entry.
    if (args.empty()) args.push_back("/enum");
    std::string option = lowerText(args[0]);
    // The handlers receive only what follows the option, and their argument counts rely on that.
    args.erase(args.begin());

    // Created before the load and alive until wmain returns, so it spans the whole read, change
    // and save. Taken later, two runs could load the same state and one change would be lost.
    standin::StateLock lock(L"Local\\raz-machine-bcdedit");
    json entry;
    if (!kStateFile.load(entry, freshEntry()))
        return say("The boot configuration data store could not be opened.", 1);

    if (option == "/enum" || option == "-enum") return enumerate(entry, args);
    if (option == "/set" || option == "-set") return set(entry, args);
    if (option == "/deletevalue" || option == "-deletevalue") return deleteValue(entry, args);
    return say(kBadArgs, 1);
}
