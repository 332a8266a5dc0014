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

}  // namespace
}  // namespace raz::server
