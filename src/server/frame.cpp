#include "server/frame.hpp"

#include "core/scope.hpp"
#include "server/events.hpp"

namespace raz::server {
namespace {

// Equal length and bytes, without an early exit that would tell how much matched.
bool sameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void handlePage(const Frame& f, const Request& req, Response& res) {
    if (req.path != "/" && req.path != "/index.html") {
        res.plain(404, "404 page not found");
        return;
    }
    if (!authed(req, f.state.token) && !hasPageCode(req, f.state)) {
        res.plain(403, "Abra o RAZ Edevuradov pelo atalho.");
        return;
    }
    res.setHeader("Content-Type", "text/html; charset=utf-8");
    res.setHeader("Cache-Control", "no-store");
    res.body = f.state.page;
}

void handleInfo(const Frame& f, Response& res) {
    double ramGB = 0;
    if (auto m = f.sys.memStatus()) ramGB = static_cast<double>(m->TotalPhys) / 1073741824.0;
    json info = json::object();
    info["ramGB"] = ramGB;
    info["admin"] = f.sys.isUserAnAdmin();
    if (const std::string other = f.sys.otherAccount(); !other.empty()) info["outraConta"] = other;
    info["status"] = f.status ? f.status() : json::object();
    writeJSON(res, info);
}

// The name each load of the page draws for itself ("w"), bounded.
std::string pageKey(const Request& req) {
    return req.param("w").substr(0, 64);
}

// "/api/live": the window's sign of life. The page holds this stream open while it is there;
// a comment every few seconds shows whether the other end still reads it. It ends when the
// page has gone (a write fails).
void handleLive(const Frame& f, const Request& req, Response& res) {
    streamEvents(res, [f = &f, page = pageKey(req)](Sink& sink) {
        WindowPresence& presence = f->state.presence;
        // A dropped stream is opened again by the page's EventSource soon after.
        if (!sink.write("retry: 2000\n\n")) return;
        const int id = presence.opened(page, f->clock.nowUnixMs());
        const ScopeExit closed([&] { presence.closed(id, f->clock.nowUnixMs()); });
        while (sink.write(": vivo\n\n")) {
            presence.wrote(id, f->clock.nowUnixMs());
            f->clock.sleepMs(kLiveCommentEveryMs);
        }
    });
}

}  // namespace

bool authed(const Request& req, std::string_view token) {
    std::string candidate = req.header("X-Token");
    if (candidate.empty()) candidate = req.param("t");
    return !candidate.empty() && sameSecret(candidate, token);
}

bool hasPageCode(const Request& req, const ProcessState& state) {
    const std::string code = req.param("c");
    const std::lock_guard<std::mutex> hold(state.pageCodeLock);
    return !code.empty() && !state.pageCode.empty() && sameSecret(code, state.pageCode);
}

bool spendPageCode(const Request& req, ProcessState& state) {
    const std::string code = req.param("c");
    // Checked and spent under one hold: a window opened meanwhile gets its own code.
    const std::lock_guard<std::mutex> hold(state.pageCodeLock);
    if (code.empty() || state.pageCode.empty() || !sameSecret(code, state.pageCode)) return false;
    return !state.pageCodeSpent.exchange(true);
}

bool trustedRequest(const Request& req, const ProcessState& state) {
    return authed(req, state.token) || hasPageCode(req, state);
}

Handler protegido(ProcessState& state, Clock& clock, Handler handler) {
    return [&state, &clock, handler = std::move(handler)](const Request& req, Response& res) {
        if (!authed(req, state.token)) {
            res.plain(403, "forbidden");
            return;
        }
        state.lastPing.store(clock.nowUnix());
        handler(req, res);
    };
}

void addShellRoutes(Router& r, const Frame& frame) {
    const Frame* f = &frame;
    Routes guarded{r, frame};
    r.add("/", [f](const Request& req, Response& res) { handlePage(*f, req, res); });
    r.add("/icon.png", [f](const Request&, Response& res) {
        res.setHeader("Content-Type", "image/png");
        res.body.assign(f->state.icon);
    });
    r.add("/api/sessao", [f](const Request& req, Response& res) {
        // The first one to bring the code takes the token; the address is spent after that.
        if (!spendPageCode(req, f->state)) {
            res.plain(403, "forbidden");
            return;
        }
        f->state.lastPing.store(f->clock.nowUnix());
        json reply = json::object();
        reply["token"] = f->state.token;
        writeJSON(res, reply);
    });
    guarded.add("/api/ping", [](const Request&, Response& res) {
        res.setHeader("Content-Type", "text/plain; charset=utf-8");
        res.body = "ok";
    });
    r.add("/api/bye", [f](const Request& req, Response& res) {
        if (authed(req, f->state.token)) {
            f->state.lastPing.store(f->clock.nowUnix() - 17);
            f->state.presence.left(pageKey(req), f->clock.nowUnixMs());
        }
        res.status = 200;
    });
    guarded.add("/api/live", [f](const Request& req, Response& res) { handleLive(*f, req, res); });
    guarded.add("/api/info", [f](const Request&, Response& res) { handleInfo(*f, res); });
}

}  // namespace raz::server
