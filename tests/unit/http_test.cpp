#include <gtest/gtest.h>

#include <httplib.h>

#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "server/http.hpp"
#include "server/listener.hpp"

namespace raz::server {
namespace {

TEST(RouterDispatch, AThrowingHandlerAnswersTheApiFailureInPlaceOfItsReply) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* body;
    } cases[] = {
        {"std::exception", [] { throw std::runtime_error("disco cheio"); },
         "{\"ok\":false,\"error\":\"disco cheio\"}\n"},
        {"text the page must not see raw", [] { throw std::runtime_error("<b>&\xff"); },
         "{\"ok\":false,\"error\":\"\\u003cb\\u003e\\u0026\xef\xbf\xbd\"}\n"},
        {"not an exception", [] { throw 42; }, "{\"ok\":false,\"error\":\"erro inesperado\"}\n"},
    };
    for (const auto& c : cases) {
        Router router;
        router.add("/api/x", [&c](const Request&, Response& res) {
            res.status = 403;
            res.setHeader("X-Half", "done");
            res.body = "half";
            res.stream = [](Sink&) {};
            c.raise();
        });
        Request req;
        req.path = "/api/x";
        Response res;
        router.dispatch(req, res);
        EXPECT_EQ(res.status, 200) << c.name;
        EXPECT_EQ(res.body, c.body) << c.name;
        EXPECT_EQ(res.header("Content-Type"), "application/json; charset=utf-8") << c.name;
        EXPECT_EQ(res.header("X-Half"), "") << c.name;
        EXPECT_FALSE(res.stream) << c.name;
    }
}

// The real listener on a loopback port, each connection's thread kept so the test can join
// it; the first `failThreads` connections get no thread at all.
class ListenerTest : public ::testing::Test {
  protected:
    int failThreads = 0;
    std::mutex mu;
    std::vector<std::thread> threads;
    Listener listener{[this](std::function<void()> fn) {
        std::lock_guard<std::mutex> hold(mu);
        if (failThreads > 0) {
            --failThreads;
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        threads.emplace_back(std::move(fn));
    }};
    Router router;
    std::thread server;
    int port = 0;

    void start() {
        auto address = listener.open("127.0.0.1");
        ASSERT_TRUE(address);
        port = std::stoi(address->substr(address->find(':') + 1));
        server = std::thread([this] { listener.serve(router); });
    }
    httplib::Result get(const std::string& path) {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
        return client.Get(path);
    }
    void TearDown() override {
        listener.stop();
        if (server.joinable()) server.join();
        for (auto& t : threads) t.join();  // every client has closed its connection by now
    }
};

TEST_F(ListenerTest, AConnectionThatGetsNoThreadIsClosedAndTheServerGoesOn) {
    router.add("/api/ping", [](const Request&, Response& res) { res.body = "ok"; });
    failThreads = 1;
    start();
    EXPECT_FALSE(get("/api/ping"));  // closed without an answer, the process alive
    auto second = get("/api/ping");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200);
    EXPECT_EQ(second->body, "ok");
}

TEST_F(ListenerTest, AStreamThatThrowsEndsItsReplyAndTheServerGoesOn) {
    router.add("/api/run", [](const Request&, Response& res) {
        res.setHeader("Content-Type", "text/event-stream");
        res.stream = [](Sink& sink) {
            sink.write("data: 1\n\n");
            throw std::runtime_error("falhou no meio");
        };
    });
    router.add("/api/ping", [](const Request&, Response& res) { res.body = "ok"; });
    start();
    auto streamed = get("/api/run");
    ASSERT_TRUE(streamed);
    EXPECT_EQ(streamed->body, "data: 1\n\n");
    auto next = get("/api/ping");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->body, "ok");
}

// The port is ours alone: on Windows SO_EXCLUSIVEADDRUSE without SO_REUSEADDR (which makes
// Windows refuse the exclusive option); elsewhere no reuse either. A second bind failing proves
// nothing under Wine, so the options are read back.
TEST_F(ListenerTest, TheListeningSocketIsExclusivelyOurs) {
    start();
    const auto flags = listener.socketFlags();
    ASSERT_TRUE(flags) << flags.error().message;
#ifdef _WIN32
    EXPECT_EQ(flags->exclusive, 1);
#endif
    EXPECT_EQ(flags->reuse, 0);
}

// A raw loopback connection that sends what it is given and tells whether the server closed it.
class RawConnection {
  public:
    explicit RawConnection(int port) {
        sock_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<unsigned short>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(sock_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    ~RawConnection() { httplib::detail::close_socket(sock_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    bool connected() const { return connected_; }
    void send(std::string_view bytes) {
        (void)::send(sock_, bytes.data(), static_cast<int>(bytes.size()), 0);
    }
    // True once the server has ended the connection (waits at most `ms`).
    bool closedWithin(int ms) {
        for (int waited = 0; waited < ms; waited += 50) {
            if (httplib::detail::select_read(sock_, 0, 50000) > 0) {
                char buf[4096];
                const auto n = recv(sock_, buf, sizeof(buf), 0);
                if (n <= 0) return true;
            }
        }
        return false;
    }

  private:
    socket_t sock_ = INVALID_SOCKET;
    bool connected_ = false;
};

// Connections without the token hold the server only for a moment: one that sends nothing,
// one that trickles a byte at a time and one that sent a whole head without the token are all
// closed once their head time is up, while a trusted connection stays; over the budget the
// oldest waiting one goes, and a request with the token still gets through.
TEST(ListenerBudget, ConnectionsWithoutTheTokenAreClosedInTimeAndCannotCrowdOutThePage) {
    std::mutex mu;
    std::vector<std::thread> threads;
    {
        Listener listener{[&](std::function<void()> fn) {
                              std::lock_guard<std::mutex> hold(mu);
                              threads.emplace_back(std::move(fn));
                          },
                          ConnectionLimits{std::chrono::milliseconds(300), 4}};
        Router router;
        router.add("/api/ping", [](const Request&, Response& res) { res.body = "ok"; });
        auto address = listener.open("127.0.0.1");
        ASSERT_TRUE(address);
        const int port = std::stoi(address->substr(address->find(':') + 1));
        std::thread server([&] {
            listener.serve(router, [](const Request& r) { return r.param("t") == "segredo"; });
        });
        {
            RawConnection idle(port), trickle(port), untrusted(port), trusted(port);
            ASSERT_TRUE(idle.connected() && trickle.connected() && untrusted.connected() &&
                        trusted.connected());
            untrusted.send("GET /api/ping HTTP/1.1\r\nHost: x\r\n\r\n");
            trusted.send("GET /api/ping?t=segredo HTTP/1.1\r\nHost: x\r\n\r\n");
            // A byte every 100 ms for up to 4 s: each read finds data long before its own
            // time-out, so only the head time can end it.
            const std::string head = "GET /api/ping?t=segredo HTTP/1.1\r\nX-a: ";
            bool trickleClosed = false;
            for (std::size_t i = 0; i < 40 && !trickleClosed; ++i) {
                trickle.send(head.substr(std::min(i, head.size() - 1), 1));
                trickleClosed = trickle.closedWithin(100);
            }
            EXPECT_TRUE(trickleClosed);
            EXPECT_TRUE(idle.closedWithin(10'000));
            EXPECT_TRUE(untrusted.closedWithin(10'000));
            EXPECT_FALSE(trusted.closedWithin(500));

            // Six idle connections over a budget of four: the first two go at once.
            std::vector<std::unique_ptr<RawConnection>> crowd;
            for (int i = 0; i < 6; ++i) crowd.push_back(std::make_unique<RawConnection>(port));
            EXPECT_TRUE(crowd[0]->closedWithin(10'000));
            EXPECT_TRUE(crowd[1]->closedWithin(10'000));
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(10);
            const auto reply = client.Get("/api/ping?t=segredo");
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->body, "ok");
        }
        listener.stop();
        server.join();
    }
    for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace raz::server
