#include "server/runner.hpp"

#include <exception>

#include "server/json.hpp"

namespace raz::server {
namespace {

// A step is a boundary: whatever escapes it becomes its error, so the action goes on and
// the stream still ends with its "done" event.
Status runStep(const actions::Step& step, const actions::Emitter& emit) {
    try {
        return step.fn ? step.fn(emit) : Status{};
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        return fail("erro inesperado");
    }
}

}  // namespace

std::string_view trimLineEnd(std::string_view text) {
    const auto end = text.find_last_not_of(" \r\n");
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string progressEvent(std::string_view kind, std::string_view text) {
    ordered_json o = ordered_json::object();
    o["k"] = kind;
    o["t"] = text;
    return "data: " + jsonText(o) + "\n\n";
}

void EventStream::emit(std::string_view kind, std::string_view text) {
    text = trimLineEnd(text);
    if (text.empty()) return;
    const std::string event = progressEvent(kind, text);
    std::lock_guard<std::mutex> hold(lock_);
    sink_.write(event);
    state_.lastPing.store(clock_.nowUnix());
}

void EventStream::done() {
    std::lock_guard<std::mutex> hold(lock_);
    sink_.write(kDoneEvent);
}

void ActionRunner::handleRun(const Request& req, Response& res) {
    res.setHeader("Content-Type", "text/event-stream");
    res.setHeader("Cache-Control", "no-store");
    res.stream = [this, id = req.param("a")](Sink& sink) { run(id, sink); };
}

void ActionRunner::run(const std::string& id, Sink& sink) {
    EventStream events(sink, d_.state, d_.clock);
    const actions::Emitter emit = events.emitter();

    if (id.size() >= 5 && id.starts_with("tool_")) {
        if (auto r = d_.runTool(id); !r) emit("err", "[ERRO] " + r.error().message);
        events.done();
        return;
    }
    auto steps = d_.stepsFor(id);
    if (!steps) {
        emit("err", "Ação desconhecida: " + id);
        events.done();
        return;
    }

    std::lock_guard<std::mutex> hold(runLock_);
    d_.invalidateStatus();
    for (const auto& step : *steps) {
        if (!step.title.empty()) emit("info", step.title);
        if (auto r = runStep(step, emit); !r) emit("err", "[ERRO] " + r.error().message);
    }
    d_.invalidateStatus();
    events.done();
}

void registerRunAPI(Router& router, const Protect& protect, ActionRunner& runner) {
    router.add("/api/run", protect([&runner](const Request& req, Response& res) {
                   runner.handleRun(req, res);
               }));
}

}  // namespace raz::server
