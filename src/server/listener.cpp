#include "server/listener.hpp"

#ifdef _WIN32
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#endif
#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <list>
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

// Our own options for the listening socket, in place of the library's: on Windows it sets
// SO_REUSEADDR and then SO_EXCLUSIVEADDRUSE, which Windows refuses once the first is set,
// leaving the port open to a second bind. The port is the system's choice, so no reuse is
// wanted anywhere.
void ownSocketOptions(socket_t sock) {
#ifdef _WIN32
    const BOOL yes = TRUE;
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof(yes));
#else
    (void)sock;
#endif
}

int readFlag(socket_t sock, int name, bool& ok) {
    int value = 0;
    socklen_t size = sizeof(value);
    if (getsockopt(sock, SOL_SOCKET, name, reinterpret_cast<char*>(&value), &size) != 0) ok = false;
    return value;
}

}  // namespace

// Named, not anonymous: Listener::Impl holds the server.
namespace budget {

// The connections still to send a trusted request head, oldest first. A connection's own
// thread adds and removes it; the watch (and a newcomer over the budget) only shuts a socket
// down, under the lock, so the socket is never closed while it is being shut.
class Waiting {
  public:
    struct Connection {
        socket_t sock;
        std::chrono::steady_clock::time_point deadline;
        bool listed = false;
    };

    explicit Waiting(ConnectionLimits limits) : limits_(limits) {}

    void admit(Connection& c) {
        std::lock_guard<std::mutex> hold(lock_);
        c.deadline = std::chrono::steady_clock::now() + limits_.head;
        while (list_.size() >= std::max<std::size_t>(1, limits_.waiting)) cut(list_.front());
        list_.push_back(&c);
        c.listed = true;
        changed_.notify_all();
    }
    void trust(Connection& c) {
        std::lock_guard<std::mutex> hold(lock_);
        if (c.listed) unlist(c);
    }
    void leave(Connection& c) { trust(c); }

    // Shuts down every connection whose time is up, until stop().
    void watch() {
        std::unique_lock<std::mutex> hold(lock_);
        while (!stopped_) {
            const auto now = std::chrono::steady_clock::now();
            while (!list_.empty() && list_.front()->deadline <= now) cut(list_.front());
            if (list_.empty()) {
                changed_.wait(hold);
            } else {
                // A copy: the connection may be gone by the time the wait ends.
                const auto next = list_.front()->deadline;
                changed_.wait_until(hold, next);
            }
        }
    }
    void stop() {
        std::lock_guard<std::mutex> hold(lock_);
        stopped_ = true;
        changed_.notify_all();
    }

  private:
    void unlist(Connection& c) {
        list_.erase(std::find(list_.begin(), list_.end(), &c));
        c.listed = false;
    }
    // Its thread sees the end of the stream and ends the connection.
    void cut(Connection* c) {
        httplib::detail::shutdown_socket(c->sock);
        unlist(*c);
    }

    ConnectionLimits limits_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::list<Connection*> list_;
    bool stopped_ = false;
};

// The connection whose request the current thread handles.
inline thread_local Waiting::Connection* currentConnection = nullptr;

// The library's server with our connection budget: each connection is known by its socket
// from its start, so that one that sends no trusted head in time can be ended from outside.
class Server final : public httplib::Server {
  public:
    explicit Server(ConnectionLimits limits) : waiting_(limits) {}
    Waiting& waiting() { return waiting_; }
    socket_t listening() const { return svr_sock_; }

  private:
    bool process_and_close_socket(socket_t sock) override {
        const bool ret = serveConnection(sock);
        httplib::detail::shutdown_socket(sock);
        httplib::detail::close_socket(sock);
        return ret;
    }

    // The connection's requests, listed as waiting until one is trusted; off the list however
    // this ends, before the socket is closed.
    bool serveConnection(socket_t sock) {
        Waiting::Connection c{sock, {}};
        waiting_.admit(c);
        currentConnection = &c;
        struct Leave {
            Waiting& w;
            Waiting::Connection& c;
            ~Leave() {
                currentConnection = nullptr;
                w.leave(c);
            }
        } leave{waiting_, c};
        // The library's own loop, but waiting for the next request in quarter seconds rather
        // than polling every 10 ms: under Wine each look is a call to its server, and a few
        // dozen idle connections polling that often slowed every accept to a crawl.
        bool ret = false;
        for (std::size_t left = keep_alive_max_count_; left > 0 && nextRequest(sock); --left) {
            httplib::detail::SocketStream strm(sock, read_timeout_sec_, read_timeout_usec_,
                                               write_timeout_sec_, write_timeout_usec_);
            bool closed = false;
            ret = process_request(strm, left == 1, closed, nullptr);
            if (!ret || closed) break;
        }
        return ret;
    }

    // Whether bytes (or the connection's end) arrived within the keep-alive time, the server
    // still listening.
    bool nextRequest(socket_t sock) const {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::seconds(std::max<time_t>(1, keep_alive_timeout_sec_));
        while (svr_sock_ != INVALID_SOCKET) {
            const auto ready = httplib::detail::select_read(sock, 0, 250'000);
            if (ready != 0) return ready > 0;
            if (std::chrono::steady_clock::now() >= until) return false;
        }
        return false;
    }

    Waiting waiting_;
};

}  // namespace budget

using budget::currentConnection;

struct Listener::Impl {
    explicit Impl(ConnectionLimits limits) : http(limits) {}
    budget::Server http;
    std::thread watch;
};

Listener::Listener(StartThread startThread, ConnectionLimits limits)
    : impl_(std::make_unique<Impl>(limits)) {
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
    impl_->http.set_socket_options(ownSocketOptions);
    impl_->watch = std::thread([w = &impl_->http.waiting()] { w->watch(); });
}

Listener::~Listener() {
    impl_->http.waiting().stop();
    impl_->watch.join();
}

Result<SocketFlags> Listener::socketFlags() const {
    const socket_t sock = impl_->http.listening();
    if (sock == INVALID_SOCKET) return Error{"porta local indisponível"};
    bool ok = true;
    SocketFlags f;
#ifdef _WIN32
    f.exclusive = readFlag(sock, SO_EXCLUSIVEADDRUSE, ok);
#endif
    f.reuse = readFlag(sock, SO_REUSEADDR, ok);
    if (!ok) return Error{"não foi possível ler as opções da porta"};
    return f;
}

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

void Listener::serve(const Router& router, Trusted trusted) {
    // Every request is answered here, before the library would read a body: no handler
    // reads one, and the method is never looked at. A request that came with a body gets
    // its connection closed (the patched library ends the connection on a reply's
    // "Connection: close"), so the unread bytes are never taken for the next request.
    impl_->http.set_pre_routing_handler(
        [&router, trusted = std::move(trusted), waiting = &impl_->http.waiting()](
            const httplib::Request& in, httplib::Response& out) {
            Request req = toRequest(in);
            if (currentConnection && (!trusted || trusted(req))) waiting->trust(*currentConnection);
            Response res;
            router.dispatch(req, res);
            fromResponse(res, out);
            if (bodyFollows(in)) out.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        });
    impl_->http.listen_after_bind();
}

}  // namespace raz::server
