#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fakes/fake_clock.hpp"
#include "fakes/fake_system.hpp"
#include "server/frame.hpp"

namespace raz::server {
namespace {

Request get(std::string path, std::multimap<std::string, std::string> params = {},
            std::vector<std::pair<std::string, std::string>> headers = {}) {
    Request r;
    r.path = std::move(path);
    r.params = std::move(params);
    r.headers = std::move(headers);
    return r;
}

TEST(WriteJson, EscapesPageSensitiveCharactersAndEndsWithLineFeed) {
    Response res;
    json v = {{"a", "<b>&\u2028\u2029"}};
    writeJSON(res, v);
    EXPECT_EQ(res.body, "{\"a\":\"\\u003cb\\u003e\\u0026\\u2028\\u2029\"}\n");
    EXPECT_EQ(res.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(res.header("Cache-Control"), "no-store");
    EXPECT_EQ(res.status, 200);
}

TEST(WriteJson, DictionaryKeysInByteOrderRecordsInDeclaredOrder) {
    json dict = json::object();
    dict["b"] = 1;
    dict["B"] = 2;
    dict["a"] = 3;
    dict["\xc3\xa9"] = 4;  // é sorts after every ASCII key
    EXPECT_EQ(jsonText(dict), "{\"B\":2,\"a\":3,\"b\":1,\"\xc3\xa9\":4}");
    ordered_json rec = ordered_json::object();
    rec["zeta"] = true;
    rec["alpha"] = nullptr;
    EXPECT_EQ(jsonText(rec), "{\"zeta\":true,\"alpha\":null}");
}

TEST(WriteJson, InvalidUtf8BecomesReplacementCharacter) {
    EXPECT_EQ(jsonText(json{{"k", std::string("a\xff")}}), "{\"k\":\"a\xef\xbf\xbd\"}");
}

TEST(Authed, HeaderFirstThenQueryParameter) {
    const std::string tok = "0123456789abcdef0123456789abcdef";
    struct Case {
        const char* header;
        const char* param;
        bool ok;
    } cases[] = {
        {nullptr, tok.c_str(), true},
        {tok.c_str(), nullptr, true},
        {"wrong", tok.c_str(), false},
        {"", tok.c_str(), true},
        {nullptr, nullptr, false},
        {nullptr, "", false},
        {nullptr, "0123456789abcdef0123456789abcdeF", false},
        {nullptr, "0123456789abcdef0123456789abcde", false},
    };
    for (const auto& c : cases) {
        Request r = get("/api/ping");
        if (c.header) r.headers.emplace_back("x-token", c.header);
        if (c.param) r.params.emplace("t", c.param);
        EXPECT_EQ(authed(r, tok), c.ok)
            << (c.header ? c.header : "-") << " / " << (c.param ? c.param : "-");
    }
    EXPECT_FALSE(authed(get("/", {{"t", ""}}), ""));  // an empty token never matches
}

class FrameTest : public ::testing::Test {
  protected:
    ProcessState state;
    fakes::FakeClock clock;
    fakes::FakeSystem sys;
    Frame frame{state, clock, sys, [] { return json{{"jogos", true}}; }};
    Router router;

    void SetUp() override {
        state.token = "abcdefabcdefabcdefabcdefabcdef12";
        state.pageCode = "c0dec0dec0dec0dec0dec0dec0dec0de";
        state.page = "<html>page</html>";
        state.icon = "PNGDATA";
        addShellRoutes(router, frame);
        Routes{router, frame}.add("/api/sub",
                                  [](const Request&, Response& res) { res.body = "sub"; });
    }
    Response call(const Request& req) {
        Response res;
        router.dispatch(req, res);
        return res;
    }
    Request withToken(std::string path) { return get(std::move(path), {{"t", state.token}}); }
};

TEST_F(FrameTest, PageNeedsTheTokenAndUnknownPathsAre404) {
    auto ok = call(withToken("/"));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, state.page);
    EXPECT_EQ(ok.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(call(withToken("/index.html")).body, state.page);

    auto refused = call(get("/"));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body, "Abra o RAZ Edevuradov pelo atalho.\n");
    EXPECT_EQ(refused.header("X-Content-Type-Options"), "nosniff");

    for (const char* p : {"/nope", "/api/nope", "/api/", "/index.htm", "//"}) {
        auto missing = call(withToken(p));
        EXPECT_EQ(missing.status, 404) << p;
        EXPECT_EQ(missing.body, "404 page not found\n");
        EXPECT_EQ(missing.header("Content-Type"), "text/plain; charset=utf-8");
    }
    EXPECT_EQ(state.lastPing.load(), 0);  // the page does not count as a sign of life
}

TEST_F(FrameTest, ProtectedRoutesRefuseWithoutTokenAndRefreshLastPingWithIt) {
    for (const char* p : {"/api/ping", "/api/info", "/api/sub"}) {
        auto res = call(get(p, {{"t", "bad"}}));
        EXPECT_EQ(res.status, 403) << p;
        EXPECT_EQ(res.body, "forbidden\n");
    }
    EXPECT_EQ(state.lastPing.load(), 0);
    auto ping = call(withToken("/api/ping"));
    EXPECT_EQ(ping.body, "ok");
    EXPECT_EQ(state.lastPing.load(), clock.nowUnix());
    EXPECT_EQ(call(withToken("/api/sub")).body, "sub");
}

// The window's address carries a code, not the token: it opens the page, and the first call
// that brings it to "/api/sessao" gets the token; after that the address (kept in the
// browser's history) gets nothing but the page.
TEST_F(FrameTest, TheWindowsCodeIsExchangedOnceForTheToken) {
    const Request page = get("/", {{"c", state.pageCode}});
    EXPECT_EQ(call(page).body, state.page);
    EXPECT_TRUE(trustedRequest(page, state));
    for (const char* wrong : {"", "c0dec0dec0dec0dec0dec0dec0dec0d", "x"}) {
        EXPECT_EQ(call(get("/api/sessao", {{"c", wrong}})).status, 403) << wrong;
        EXPECT_FALSE(trustedRequest(get("/", {{"c", wrong}}), state)) << wrong;
    }
    // The code is no token: it opens no other route.
    EXPECT_EQ(call(get("/api/ping", {{"t", state.pageCode}})).status, 403);
    EXPECT_EQ(call(get("/api/ping", {{"c", state.pageCode}})).status, 403);
    EXPECT_EQ(state.lastPing.load(), 0);

    const auto first = call(get("/api/sessao", {{"c", state.pageCode}}));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "{\"token\":\"" + state.token + "\"}\n");
    EXPECT_EQ(first.header("Cache-Control"), "no-store");
    EXPECT_EQ(state.lastPing.load(), clock.nowUnix());
    const auto again = call(get("/api/sessao", {{"c", state.pageCode}}));
    EXPECT_EQ(again.status, 403);
    EXPECT_EQ(again.body, "forbidden\n");
    EXPECT_EQ(call(page).body, state.page);

    // Without a code drawn (a program that never opened a window) nothing matches.
    state.pageCode.clear();
    state.pageCodeSpent = false;
    EXPECT_EQ(call(get("/api/sessao", {{"c", ""}})).status, 403);
}

TEST_F(FrameTest, IconNeedsNoToken) {
    auto res = call(get("/icon.png"));
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "PNGDATA");
    EXPECT_EQ(res.header("Content-Type"), "image/png");
}

TEST_F(FrameTest, ByeMovesLastPingBack17SecondsOnlyWithToken) {
    state.lastPing = 5;
    auto silent = call(get("/api/bye"));
    EXPECT_EQ(silent.status, 200);
    EXPECT_EQ(silent.body, "");
    EXPECT_EQ(state.lastPing.load(), 5);
    call(withToken("/api/bye"));
    EXPECT_EQ(state.lastPing.load(), clock.nowUnix() - 17);
}

// The page's sign of life: while its writes go through the window counts as there, from
// the moment the stream ends it counts as gone; only the page's own "bye" drops its streams.
TEST_F(FrameTest, LiveStreamShowsTheWindowWhileItsWritesGoThrough) {
    struct ScriptSink final : Sink {
        std::function<bool(int n)> onWrite;
        std::string sent;
        int n = 0;
        bool write(std::string_view data) override {
            sent += data;
            return onWrite(++n);
        }
    } sink;
    EXPECT_EQ(call(get("/api/live", {{"w", "p1"}})).status, 403);
    EXPECT_FALSE(state.presence.seen(clock.nowUnixMs()).ever);

    auto res = call(get("/api/live", {{"t", state.token}, {"w", "p1"}}));
    EXPECT_EQ(res.header("Content-Type"), "text/event-stream");
    ASSERT_TRUE(res.stream);
    const auto start = clock.nowUnixMs();
    sink.onWrite = [&](int n) {
        const auto seen = state.presence.seen(clock.nowUnixMs());
        if (n >= 3) {
            EXPECT_EQ(seen.lastMs, clock.nowUnixMs()) << n;  // open and answering
        }
        return n < 200;  // then the page goes
    };
    res.stream(sink);
    // Ten minutes of comments, a few seconds apart, then the end is seen at once.
    EXPECT_EQ(clock.nowUnixMs() - start, 198 * kLiveCommentEveryMs);
    EXPECT_TRUE(sink.sent.starts_with("retry: 2000\n\n: vivo\n\n"));
    const auto seen = state.presence.seen(clock.nowUnixMs() + 60'000);
    EXPECT_TRUE(seen.ever);
    EXPECT_EQ(seen.lastMs, clock.nowUnixMs());

    // Bye names its page: another page's stream stays counted.
    const int other = state.presence.opened("p2", clock.nowUnixMs());
    call(get("/api/bye", {{"t", state.token}, {"w", "p1"}}));
    clock.advance(10'000);
    state.presence.wrote(other, clock.nowUnixMs());
    EXPECT_EQ(state.presence.seen(clock.nowUnixMs()).lastMs, clock.nowUnixMs());
    const auto byeAt = clock.nowUnixMs();
    call(get("/api/bye", {{"t", state.token}, {"w", "p2"}}));
    clock.advance(1'000);
    EXPECT_EQ(state.presence.seen(clock.nowUnixMs()).lastMs, byeAt);
    state.presence.closed(other, clock.nowUnixMs());  // its write fails later: no change
    EXPECT_EQ(state.presence.seen(clock.nowUnixMs()).lastMs, byeAt);
}

TEST_F(FrameTest, InfoReportsMemoryAdminAndStatus) {
    sys.memory = winapi::MemStatus{};
    sys.memory->TotalPhys = 17'079'205'888ull;  // what a "16 GB" machine reports
    auto res = call(withToken("/api/info"));
    auto v = json::parse(res.body);
    EXPECT_DOUBLE_EQ(v["ramGB"].get<double>(), 17'079'205'888.0 / 1073741824.0);
    EXPECT_EQ(v["admin"], true);
    EXPECT_EQ(v["status"]["jogos"], true);
    EXPECT_FALSE(v.contains("outraConta"));
    sys.memory.reset();
    EXPECT_EQ(json::parse(call(withToken("/api/info")).body)["ramGB"], 0);
    // Run as another account than the desktop's: the page is told which.
    sys.otherAccountName = "PC\\Administrador";
    EXPECT_EQ(json::parse(call(withToken("/api/info")).body)["outraConta"], "PC\\Administrador");
}

}  // namespace
}  // namespace raz::server
