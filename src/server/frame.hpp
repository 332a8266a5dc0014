// The frame around every route: the access-token check, the shell's own routes and the
// router that holds every route of the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/state.hpp"
#include "server/http.hpp"
#include "server/json.hpp"
#include "winapi/system.hpp"

namespace raz::server {

struct Frame {
    ProcessState& state;
    Clock& clock;
    winapi::System& sys;
    // The tweak status dictionary for "/api/info".
    std::function<json()> status;
};

// True when the request carries the access token: the "X-Token" header, or, only when that
// header is absent or empty, the "t" query parameter. Compared in constant time.
bool authed(const Request& req, std::string_view token);

// True when the request's "c" is the window's one-time code (spent or not). It opens only the
// page; the token is had once, from "/api/sessao".
bool hasPageCode(const Request& req, const ProcessState& state);
// What lets a connection stay on the listener: the token, or the window's code.
// The window's code, spent by its first exchange: true for that one alone.
bool spendPageCode(const Request& req, ProcessState& state);
bool trustedRequest(const Request& req, const ProcessState& state);

// Wraps a handler: an authorised request refreshes the last-ping time and runs it; any
// other gets 403 "forbidden".
Handler protegido(ProcessState& state, Clock& clock, Handler handler);

// How often "/api/live" writes to the window.
inline constexpr std::int64_t kLiveCommentEveryMs = 3'000;

// The shell's own routes: the page, the icon, "/api/sessao" (the code exchanged, once, for
// {"token": ...}; 403 "forbidden" after), "/api/ping", "/api/bye" and "/api/info".
void addShellRoutes(Router& router, const Frame& frame);

// Where the parts of the program add their routes: every one of them behind protegido.
struct Routes {
    Router& router;
    const Frame& frame;
    void add(std::string path, Handler handler) {
        router.add(std::move(path), protegido(frame.state, frame.clock, std::move(handler)));
    }
};

}  // namespace raz::server
