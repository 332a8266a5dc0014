#include "actions/power_plans.hpp"

#include <vector>

#include "core/text.hpp"

namespace raz::actions {
namespace {

// Every "0x" followed by eight hexadecimal digits, in order.
std::vector<std::string_view> hexValues(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i + 10 <= text.size(); ++i) {
        if (text[i] == '0' && text[i + 1] == 'x' && hexRun(text, i + 2, 8)) {
            out.push_back(text.substr(i, 10));
            i += 9;
        }
    }
    return out;
}

std::string powercfg(run::Runner& runner, std::vector<std::string> args) {
    return runner.outputOf(run::hidden("powercfg.exe", std::move(args)));
}

}  // namespace

std::string activePlan(run::Runner& runner) {
    const std::string out = powercfg(runner, {"/getactivescheme"});
    return lowerText(firstGuid(out));
}

bool planExists(run::Runner& runner, std::string_view guid) {
    return lowerText(powercfg(runner, {"/list"})).find(guid) != std::string::npos;
}

bool usbSuspendOff(run::Runner& runner) {
    return readUsbSuspendOff(runner).value_or(false);
}

std::optional<bool> readUsbSuspendOff(run::Runner& runner) {
    const std::string out = powercfg(runner, {"/query", "SCHEME_CURRENT", std::string(kUsbSubgroup),
                                              std::string(kUsbSelectiveSuspend)});
    const auto values = hexValues(out);
    // powercfg lists the plugged-in value, then the battery value last.
    if (values.size() < 2) return std::nullopt;
    return values[values.size() - 2] == "0x00000000";
}

}  // namespace raz::actions
