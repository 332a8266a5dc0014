#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <stdexcept>
#include <thread>

#include "actions/runner.hpp"
#include "fakes/fake_clock.hpp"

namespace raz::actions {
using server::Request;
using server::Response;
using server::Sink;
namespace {

// Records every write; refuses them once `gone` is set, as a closed connection does.
class RecordingSink final : public Sink {
  public:
    std::atomic<bool> gone{false};
    bool write(std::string_view data) override {
        std::lock_guard<std::mutex> hold(mu_);
        ++attempts_;
        if (gone) return false;
        writes_.emplace_back(data);
        return true;
    }
    std::string text() {
        std::lock_guard<std::mutex> hold(mu_);
        std::string all;
        for (const auto& w : writes_) all += w;
        return all;
    }
    std::vector<std::string> writes() {
        std::lock_guard<std::mutex> hold(mu_);
        return writes_;
    }
    int attempts() {
        std::lock_guard<std::mutex> hold(mu_);
        return attempts_;
    }

  private:
    std::mutex mu_;
    std::vector<std::string> writes_;
    int attempts_ = 0;
};

std::string ev(const std::string& kind, const std::string& text) {
    return "data: {\"k\":\"" + kind + "\",\"t\":\"" + text + "\"}\n\n";
}
const std::string kDone(kDoneEvent);

class RunnerTest : public ::testing::Test {
  protected:
    ProcessState state;
    fakes::FakeClock clock;
    std::map<std::string, actions::Steps, std::less<>> catalogue;
    std::vector<std::string> log;  // what the runner called, in order
    std::mutex logMu;
    Status toolResult;

    void note(std::string what) {
        std::lock_guard<std::mutex> hold(logMu);
        log.push_back(std::move(what));
    }
    RunnerDeps deps() {
        return RunnerDeps{state, clock,
                          [this](std::string_view id) {
                              note("tool " + std::string(id));
                              return toolResult;
                          },
                          [this](std::string_view id) -> std::optional<actions::Steps> {
                              auto it = catalogue.find(id);
                              if (it == catalogue.end()) return std::nullopt;
                              return it->second;
                          },
                          [this] { note("invalidate"); }};
    }
    static actions::Step step(actions::StepFn fn, std::string title = {}) {
        return actions::Step{std::move(title), std::move(fn)};
    }
};

TEST(RunnerEvents, TrailingBlanksAndLineEndsGoOthersStay) {
    struct Case {
        const char* text;
        const char* kept;  // nullptr: no event at all
    } cases[] = {
        {"linha  \r\n", "linha"}, {"\tcom tab", "\\tcom tab"},
        {"  recuo", "  recuo"},   {"fim\t", "fim\\t"},
        {"   ", nullptr},         {"", nullptr},
        {"\r\n\r\n", nullptr},    {"a\r\nb\n", "a\\r\\nb"},
    };
    ProcessState state;
    fakes::FakeClock clock;
    for (const auto& c : cases) {
        RecordingSink sink;
        EventStream events(sink, state, clock);
        events.emit("out", c.text);
        EXPECT_EQ(sink.text(), c.kept ? ev("out", c.kept) : "") << c.text;
    }
}

TEST(RunnerEvents, EventBytesEscapeLikeTheJsonReplies) {
    EXPECT_EQ(progressEvent("ok", "[OK] <b>\"x\" & ç\\"),
              "data: {\"k\":\"ok\",\"t\":\"[OK] \\u003cb\\u003e\\\"x\\\" \\u0026 ç\\\\\"}\n\n");
    EXPECT_EQ(kDone, "event: done\ndata: {}\n\n");
}

TEST(RunnerEvents, EveryEventRefreshesTheLastPing) {
    ProcessState state;
    fakes::FakeClock clock;
    RecordingSink sink;
    EventStream events(sink, state, clock);
    events.emit("out", "   ");
    EXPECT_EQ(state.lastPing.load(), 0);  // nothing written, nothing refreshed
    events.emit("out", "um");
    EXPECT_EQ(state.lastPing.load(), clock.nowUnix());
    clock.advance(30'000);
    sink.gone = true;  // a write that fails still counts as a sign of life of the action
    events.emit("out", "dois");
    EXPECT_EQ(state.lastPing.load(), clock.nowUnix());
}

TEST(RunnerEvents, EventsFromManyThreadsStayWhole) {
    ProcessState state;
    fakes::FakeClock clock;
    RecordingSink sink;
    EventStream events(sink, state, clock);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const std::string line = "linha da thread " + std::to_string(t);
            for (int i = 0; i < 50; ++i) events.emit("out", line);
        });
    for (auto& th : threads) th.join();
    const auto writes = sink.writes();
    ASSERT_EQ(writes.size(), 200u);
    for (const auto& w : writes) EXPECT_TRUE(w.starts_with("data: {") && w.ends_with("}\n\n")) << w;
}

TEST_F(RunnerTest, UnknownAndMissingIds) {
    ActionRunner runner(deps());
    for (const char* id : {"", "nada", "JOGOS_ON"}) {
        RecordingSink sink;
        runner.run(id, sink);
        // The emitter trims the blank after the colon when nothing follows it.
        EXPECT_EQ(sink.text(), ev("err", std::string("Ação desconhecida:") +
                                             (*id ? std::string(" ") + id : "")) +
                                   kDone);
    }
    EXPECT_TRUE(log.empty());  // no lock, no status drop
}

TEST_F(RunnerTest, ToolShortcutsNeitherLockNorTouchTheStatus) {
    ActionRunner runner(deps());
    RecordingSink ok;
    runner.run("tool_display", ok);
    EXPECT_EQ(ok.text(), kDone);
    toolResult = fail("atalho desconhecido");
    RecordingSink bad;
    runner.run("tool_", bad);
    EXPECT_EQ(bad.text(), ev("err", "[ERRO] atalho desconhecido") + kDone);
    EXPECT_EQ(log, (std::vector<std::string>{"tool tool_display", "tool tool_"}));

    // "tool" alone is no shortcut: it goes to the catalogue.
    RecordingSink plain;
    runner.run("tool", plain);
    EXPECT_EQ(plain.text(), ev("err", "Ação desconhecida: tool") + kDone);
}

TEST_F(RunnerTest, StepsRunInOrderAndAFailureNeverEndsTheAction) {
    catalogue["acao"] = {
        step([this](const actions::Emitter& e) {
            note("step 1");
            e("out", "saída  \r\n");
            return Status{};
        }),
        step(
            [this](const actions::Emitter& e) {
                note("step 2");
                e("out", "antes");
                return fail("terminou com código 1");
            },
            "Passo dois"),
        step([this](const actions::Emitter&) -> Status {
            note("step 3");
            throw std::runtime_error("quebrou");
        }),
        step(
            [this](const actions::Emitter& e) {
                note("step 4");
                e("ok", "[OK] feito");
                return Status{};
            },
            "Passo quatro"),
    };
    // What the page was sent is kept for its history too.
    std::vector<actions::RunRecord> kept;
    RunnerDeps d = deps();
    d.recordRun = [&kept](actions::RunRecord r) { kept.push_back(std::move(r)); };
    ActionRunner runner(std::move(d));
    RecordingSink sink;
    runner.run("acao", sink);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].id, "acao");
    EXPECT_TRUE(kept[0].failed);
    ASSERT_EQ(kept[0].lines.size(), 7u);
    EXPECT_EQ(kept[0].lines[0].t, "saída");
    EXPECT_EQ(kept[0].lines[3].t, "[ERRO] terminou com código 1");
    // Titled steps say how far the action got, counted among the titled ones.
    EXPECT_EQ(sink.text(), ev("out", "saída") + ev("info", "1 de 2: Passo dois") +
                               ev("out", "antes") + ev("err", "[ERRO] terminou com código 1") +
                               ev("err", "[ERRO] quebrou") + ev("info", "2 de 2: Passo quatro") +
                               ev("ok", "[OK] feito") + kDone);
    EXPECT_EQ(log, (std::vector<std::string>{"invalidate", "step 1", "step 2", "step 3", "step 4",
                                             "invalidate"}));
}

TEST_F(RunnerTest, APageThatWentAwayDoesNotStopTheAction) {
    RecordingSink sink;
    catalogue["longa"] = {
        step([&](const actions::Emitter& e) {
            e("out", "um");
            sink.gone = true;
            e("out", "dois");
            return Status{};
        }),
        step([this](const actions::Emitter& e) {
            note("second step");
            e("out", "três");
            return fail("x");
        }),
    };
    ActionRunner runner(deps());
    runner.run("longa", sink);
    EXPECT_EQ(sink.text(), ev("out", "um"));
    EXPECT_EQ(sink.attempts(), 5);  // dois, três, the error and the end were still tried
    EXPECT_EQ(log, (std::vector<std::string>{"invalidate", "second step", "invalidate"}));

    // The run lock was released: the next action runs.
    catalogue["proxima"] = {step([](const actions::Emitter& e) {
        e("ok", "[OK] proxima");
        return Status{};
    })};
    RecordingSink next;
    runner.run("proxima", next);
    EXPECT_EQ(next.text(), ev("ok", "[OK] proxima") + kDone);
}

TEST_F(RunnerTest, TwoActionsNeverInterleave) {
    std::promise<void> firstStarted, release;
    auto releaseFuture = release.get_future().share();
    std::promise<void> secondStarted;
    auto secondFuture = secondStarted.get_future();
    catalogue["primeira"] = {step([&](const actions::Emitter& e) {
        e("out", "primeira começou");
        firstStarted.set_value();
        releaseFuture.wait();
        note("primeira terminou");
        return Status{};
    })};
    catalogue["segunda"] = {step([&](const actions::Emitter& e) {
        note("segunda começou");
        secondStarted.set_value();
        e("out", "segunda");
        return Status{};
    })};
    ActionRunner runner(deps());
    RecordingSink a, b, tool;
    std::thread first([&] { runner.run("primeira", a); });
    firstStarted.get_future().wait();
    std::thread second([&] { runner.run("segunda", b); });
    // Tool shortcuts and unknown ids do not wait.
    runner.run("tool_x", tool);
    EXPECT_EQ(tool.text(), kDone);
    // Without the run lock the second action would start now; it is given the chance, and
    // the order of what happened says whether it took it.
    secondFuture.wait_for(std::chrono::milliseconds(300));
    release.set_value();
    first.join();
    second.join();
    EXPECT_EQ(a.text(), ev("out", "primeira começou") + kDone);
    EXPECT_EQ(b.text(), ev("out", "segunda") + kDone);
    // Each action dropped the status before and after itself, and the second began only
    // once the first had let go of the lock.
    std::vector<std::string> got = log;
    got.erase(std::remove(got.begin(), got.end(), "tool tool_x"), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"invalidate", "primeira terminou", "invalidate",
                                             "invalidate", "segunda começou", "invalidate"}));
}

TEST_F(RunnerTest, WhateverThrowsOutsideAStepStillEndsWithDone) {
    RunnerDeps d = deps();
    d.stepsFor = [](std::string_view) -> std::optional<actions::Steps> {
        throw std::runtime_error("falhou ao montar");
    };
    ActionRunner runner(std::move(d));
    RecordingSink sink;
    runner.run("x", sink);
    EXPECT_EQ(sink.text(), ev("err", "[ERRO] falhou ao montar") + kDone);
    // The run lock was not left held: a second action runs.
    RecordingSink again;
    runner.run("x", again);
    EXPECT_EQ(again.text(), ev("err", "[ERRO] falhou ao montar") + kDone);
}

TEST_F(RunnerTest, HandleRunStreamsTheIdOfParameterA) {
    catalogue["x"] = {step([](const actions::Emitter& e) {
        e("ok", "[OK] x");
        return Status{};
    })};
    ActionRunner runner(deps());
    Request req;
    req.path = "/api/run";
    req.params.emplace("a", "x");
    Response res;
    runner.handleRun(req, res);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("Content-Type"), "text/event-stream");
    EXPECT_EQ(res.header("Cache-Control"), "no-store");
    ASSERT_TRUE(res.stream);
    EXPECT_TRUE(log.empty());  // nothing runs before the headers are out
    RecordingSink sink;
    res.stream(sink);
    EXPECT_EQ(sink.text(), ev("ok", "[OK] x") + kDone);
}

}  // namespace
}  // namespace raz::actions

namespace raz::actions {
namespace {

// The parts that watch runs are told before the steps and after the status drop that follows
// them, only for registered ids, and a watcher that throws changes nothing of the action.
TEST_F(RunnerTest, WatchersSurroundTheStepsOfRegisteredIds) {
    catalogue["acao"] = {step([this](const actions::Emitter& e) {
        note("step");
        e("ok", "[OK] feito");
        return Status{};
    })};
    RunnerDeps d = deps();
    d.beforeRun = [this](const RunSeen& run) {
        note("before " + std::string(run.id));
        throw std::runtime_error("quebrou");
    };
    d.afterRun = [this](const RunSeen& run) { note("after " + std::string(run.id)); };
    ActionRunner runner(std::move(d));
    RecordingSink sink;
    runner.run("acao", sink);
    EXPECT_EQ(sink.text(), ev("ok", "[OK] feito") + kDone);
    RecordingSink other;
    runner.run("nada", other);
    runner.run("tool_display", other);
    EXPECT_EQ(log, (std::vector<std::string>{"invalidate", "before acao", "step", "invalidate",
                                             "after acao", "tool tool_display"}));
}

}  // namespace
}  // namespace raz::actions
