#include "monitor/lhm.hpp"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/lenient_json.hpp"
#include "core/text.hpp"

namespace raz::monitor {
namespace {

bool contains(std::string_view lowered, std::initializer_list<std::string_view> words) {
    return std::ranges::any_of(words,
                               [&](std::string_view w) { return lowered.find(w) != lowered.npos; });
}

// "45,3 °C", "45.3 °C", "87 %": the leading number, a decimal comma read as a point.
std::optional<double> leadingNumber(std::string_view text) {
    text = trimSpace(text);
    std::string digits;
    for (const char c : text.substr(0, 32)) {
        if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ',') {
            digits += c == ',' ? '.' : c;
        } else {
            break;
        }
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || end == digits.data() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

std::optional<std::string> lerDataJson(int port, std::chrono::milliseconds limit) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(limit);
    client.set_read_timeout(limit);
    client.set_write_timeout(limit);
    client.set_keep_alive(false);
    std::string body;
    bool tooBig = false;
    // The read time-out counts per read: a server that drips its answer is cut off here.
    const auto deadline = std::chrono::steady_clock::now() + 2 * limit;
    auto res = client.Get("/data.json", [&](const char* data, std::size_t n) {
        if (body.size() + n > kLhmMax || std::chrono::steady_clock::now() > deadline) {
            tooBig = true;
            return false;
        }
        body.append(data, n);
        return true;
    });
    if (!res || tooBig || res->status != 200) return std::nullopt;
    return body;
}

std::optional<LhmReading> lerLhm(std::string_view body) {
    const auto parsed = lenient::parse(body, kLhmMax);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto& root = *parsed;
    using lenient::textAt;
    LhmReading out;
    std::optional<double> gpuTemp, gpuCore, gpu3d;
    // Depth-first with an explicit stack; each node carries the hardware id it lies under.
    struct Item {
        const nlohmann::json* node;
        std::string hardware;
        int depth;
    };
    std::vector<Item> stack{{&root, std::string(), 0}};
    std::size_t visited = 0;
    while (!stack.empty() && ++visited < 100'000) {
        Item it = std::move(stack.back());
        stack.pop_back();
        const auto& n = *it.node;
        if (!n.is_object()) continue;
        std::string hw = it.hardware;
        if (const auto h = textAt(n, "HardwareId"); !h.empty()) hw = lowerText(h);
        const std::string sensorId = lowerText(textAt(n, "SensorId"));
        const std::string type = textAt(n, "Type");
        if (!sensorId.empty() && !type.empty()) {
            // "/amdcpu/0/temperature/2": the hardware is the first element.
            const std::string owner = sensorId.substr(0, sensorId.find('/', 1));
            const std::string kind = owner.empty() ? hw : owner;
            const std::string name = lowerText(textAt(n, "Text"));
            auto value = leadingNumber(textAt(n, "Value"));
            if (!value) value = leadingNumber(textAt(n, "RawValue"));
            if (value && kind.find("cpu") != std::string::npos && type == "Temperature" &&
                contains(name, {"tctl", "tdie", "package", "core (", "cpu"}) && *value > 20 &&
                *value < 115) {
                out.cpuTemp = std::max(out.cpuTemp.value_or(*value), *value);
            }
            if (value && kind.starts_with("/gpu")) {
                if (type == "Temperature" && contains(name, {"core", "hot spot", "gpu"}) &&
                    *value > 15 && *value < 120) {
                    gpuTemp = std::max(gpuTemp.value_or(*value), *value);
                }
                if (type == "Load" && name.find("core") != std::string::npos)
                    gpuCore = std::max(gpuCore.value_or(*value), *value);
                if (type == "Load" && name.find("3d") != std::string::npos)
                    gpu3d = std::max(gpu3d.value_or(*value), *value);
            }
        }
        const auto kids = n.find("Children");
        if (kids == n.end() || !kids->is_array() || it.depth >= 32) continue;
        for (auto k = kids->rbegin(); k != kids->rend(); ++k)
            stack.push_back({&*k, hw, it.depth + 1});
    }
    if (out.cpuTemp) out.cpuTemp = std::round(*out.cpuTemp);
    if (gpuTemp) out.gpuTemp = std::lround(*gpuTemp);
    if (const auto load = gpuCore ? gpuCore : gpu3d)
        out.gpuUse = std::clamp<std::int64_t>(std::lround(*load), 0, 100);
    return out;
}

}  // namespace raz::monitor
