// Server-sent events: a reply that stays open and carries one event after another.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "server/http.hpp"

namespace raz::server {

// "data: <payload>" and an empty line.
std::string sseData(std::string_view payload);
// "event: <name>", "data: <payload>" and an empty line.
std::string sseEvent(std::string_view name, std::string_view payload);

// Makes the reply an event stream; body writes the events once the headers are out.
void streamEvents(Response& res, std::function<void(Sink&)> body);

}  // namespace raz::server
