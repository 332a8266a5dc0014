#include "server/listener.hpp"

#ifdef _WIN32
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#endif
#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace raz::server {
namespace {

// Every connection gets a thread of its own, so a long action stream never waits for
// (or holds up) the heartbeat calls. When no thread can be started the exception goes back
// to the library's accept loop, which alone knows the socket: it closes that connection and
// goes on (scripts/patches/httplib-limits.patch).
//
// The threads are not joined, but they are counted: once the server is stopped, shutdown
// waits for the last one, so nothing still runs in a server that is about to be destroyed.
class ThreadPerConnection final : public httplib::TaskQueue {
  public:
    explicit ThreadPerConnection(StartThread start) : start_(std::move(start)) {}
    void enqueue(std::function<void()> fn) override {
        auto count = active_;
        count->add(1);
        try {
            start_([count, fn = std::move(fn)] {
                struct Done {
                    Active& a;
                    ~Done() { a.add(-1); }
                } done{*count};
                fn();
            });
        } catch (...) {
            count->add(-1);
            throw;
        }
    }
    void shutdown() override { active_->waitForNone(); }

  private:
    struct Active {
        std::mutex lock;
        std::condition_variable changed;
        int n = 0;
        void add(int d) {
            std::lock_guard<std::mutex> hold(lock);
            n += d;
            changed.notify_all();
        }
        void waitForNone() {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [this] { return n == 0; });
        }
    };
    StartThread start_;
    std::shared_ptr<Active> active_ = std::make_shared<Active>();
};

class LibrarySink final : public Sink {
  public:
    explicit LibrarySink(httplib::DataSink& sink) : sink_(sink) {}
    bool write(std::string_view data) override {
        if (failed_) return false;
        if (data.empty()) return true;
        if (!sink_.is_writable() || !sink_.write(data.data(), data.size())) failed_ = true;
        return !failed_;
    }

  private:
    httplib::DataSink& sink_;
    bool failed_ = false;
};

Request toRequest(const httplib::Request& in) {
    Request req;
    req.path = in.path;
    for (const auto& [k, v] : in.params) req.params.emplace(k, v);
    for (const auto& [k, v] : in.headers) req.headers.emplace_back(k, v);
    return req;
}

void fromResponse(Response& in, httplib::Response& out) {
    out.status = in.status;
    std::string contentType;
    for (const auto& [k, v] : in.headers) {
        if (k == "Content-Type") {
            contentType = v;
            // A streamed reply gets it from the content provider; twice would be two headers.
            if (in.stream) continue;
        }
        out.set_header(k, v);
    }
    if (in.stream) {
        auto stream = std::move(in.stream);
        out.set_chunked_content_provider(contentType,
                                         [stream](std::size_t, httplib::DataSink& sink) {
                                             LibrarySink s(sink);
                                             // This runs outside the library's own catch:
                                             // whatever escapes only ends the stream.
                                             try {
                                                 stream(s);
                                             } catch (...) {
                                             }
                                             sink.done();
                                             return true;
                                         });
        return;
    }
    out.body = std::move(in.body);
}

// True when a body follows the head: the handlers never read one, so its bytes would be
// taken for the next request on the connection.
bool bodyFollows(const httplib::Request& in) {
    if (in.has_header("Transfer-Encoding")) return true;
    const auto lengths = in.headers.equal_range("Content-Length");
    for (auto it = lengths.first; it != lengths.second; ++it)
        if (it->second != "0") return true;
    return false;
}

}  // namespace

struct Listener::Impl {
    httplib::Server http;
};

Listener::Listener(StartThread startThread) : impl_(std::make_unique<Impl>()) {
    if (!startThread)
        startThread = [](std::function<void()> fn) { std::thread(std::move(fn)).detach(); };
    impl_->http.new_task_queue = [start = std::move(startThread)] {
        return new ThreadPerConnection(start);
    };
    // Bodies are never read by a handler; anything larger than this is refused outright.
    impl_->http.set_payload_max_length(64 * 1024);
    // The window keeps one connection for many calls; a new connection (and thread) every
    // few requests would only cost time.
    impl_->http.set_keep_alive_max_count(100000);
    // A connection whose thread was kept waiting by a busy machine must not be closed while
    // its next request is already on the way.
    impl_->http.set_keep_alive_timeout(30);
    // Replies go out in two writes (head, body); without this the second waits for the
    // peer's delayed acknowledgement.
    impl_->http.set_tcp_nodelay(true);
}

Listener::~Listener() = default;

Result<std::string> Listener::open(const std::string& host) {
    const int port = impl_->http.bind_to_any_port(host);
    if (port <= 0) return Error{"porta local indisponível"};
    return host + ":" + std::to_string(port);
}

void Listener::stop() {
    // A stop that comes before serve() has begun listening would be lost.
    for (int i = 0; i < 5000 && !impl_->http.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl_->http.stop();
}

void Listener::serve(const Router& router) {
    // Every request is answered here, before the library would read a body: no handler
    // reads one, and the method is never looked at. A request that came with a body gets
    // its connection closed (the patched library ends the connection on a reply's
    // "Connection: close"), so the unread bytes are never taken for the next request.
    impl_->http.set_pre_routing_handler(
        [&router](const httplib::Request& in, httplib::Response& out) {
            Request req = toRequest(in);
            Response res;
            router.dispatch(req, res);
            fromResponse(res, out);
            if (bodyFollows(in)) out.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        });
    impl_->http.listen_after_bind();
}

}  // namespace raz::server
