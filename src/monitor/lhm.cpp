#include "monitor/lhm.hpp"

#include <httplib.h>

#include "monitor/sensores.hpp"

namespace raz::monitor {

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

}  // namespace raz::monitor
