#include "server/events.hpp"

namespace raz::server {

std::string sseData(std::string_view payload) {
    std::string out = "data: ";
    out += payload;
    out += "\n\n";
    return out;
}

std::string sseEvent(std::string_view name, std::string_view payload) {
    std::string out = "event: ";
    out += name;
    out += '\n';
    return out + sseData(payload);
}

void streamEvents(Response& res, std::function<void(Sink&)> body) {
    res.setHeader("Content-Type", "text/event-stream");
    res.setHeader("Cache-Control", "no-store");
    res.stream = std::move(body);
}

}  // namespace raz::server
