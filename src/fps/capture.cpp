/*
 * Runs one timed measurement: it finds the game's processes, feeds their trace events into a
 * PresentTally, waits second by second, and turns the busiest swap chain into figures. While the
 * session runs, this function only polls seen(); the rest of the tally is read after stop(). A
 * failure returns one line of text and no partial figures.
 */
#include "fps/capture.hpp"

#include <algorithm>
#include <cmath>

#include "core/scope.hpp"

namespace raz::fps {

namespace {

// True while at least one process from the start of the capture is alive. A game restarted under
// new process ids does not count, as the tally filters on the old ones.
bool anyRunning(const std::vector<std::uint32_t>& started, const std::vector<std::uint32_t>& now) {
    return std::any_of(started.begin(), started.end(), [&now](std::uint32_t pid) {
        return std::find(now.begin(), now.end(), pid) != now.end();
    });
}

}  // namespace

Result<Captured> capture(CaptureDeps& deps, int seconds, std::size_t maxFrames) {
    const auto pids = deps.gamePids();
    if (pids.empty()) return fail("o jogo não está aberto: abra o jogo e jogue durante a medição");
    // tally and feed are declared before the session, so they outlive it: the trace calls into
    // both until it stops.
    PresentTally tally(pids, maxFrames);
    struct Feed final : TraceSink {
        PresentTally& tally;
        explicit Feed(PresentTally& t) : tally(t) {}
        void onEvent(const EventRecord& r) override { tally.onEvent(r); }
    } feed(tally);

    (void)deps.trace.stopLeftover();
    auto session = deps.trace.start(feed);
    if (!session) return fail("o Windows não deixou medir: " + session.error().message);
    std::uint64_t lost = 0;
    // Set after each explicit stop(), so that the scope guard does not stop the session twice.
    bool stopped = false;
    // The session stops on every way out of here, also when a line could not be sent.
    const ScopeExit stop([&] {
        if (!stopped) (void)(*session)->stop();
    });

    Captured out;
    out.asked = seconds;
    deps.emit("info", "Medindo por " + std::to_string(seconds) +
                          " s: jogue normalmente, nada é carregado no jogo…");
    for (int elapsed = 1; elapsed <= seconds; ++elapsed) {
        deps.clock.sleepMs(1000);
        if (elapsed == kFirstPresentSeconds && tally.seen() == 0) {
            lost = (*session)->stop();
            stopped = true;
            return fail("nenhum quadro do jogo chegou em " + std::to_string(kFirstPresentSeconds) +
                        " s (jogo minimizado, um jogo Vulkan/OpenGL, ou um Windows que não entrega "
                        "os eventos de apresentação): não medido, nada foi salvo");
        }
        // Checked on even seconds only, so a close is noticed up to about two seconds late. It is
        // no error: the frames so far still go on to the figures.
        if (elapsed % 2 == 0 && !anyRunning(pids, deps.runningPids())) {
            out.closed = true;
            deps.emit("out", "O jogo fechou aos " + std::to_string(elapsed) + " s.");
            break;
        }
        const int left = seconds - elapsed;
        // For 60 s this announces 50, 40, 30, 20 and 10 seconds left, then 5 down to 1.
        if (left > 0 && (left % 10 == 0 || left <= 5))
            deps.emit("out", "Faltam " + std::to_string(left) + " s");
    }
    lost = (*session)->stop();
    stopped = true;
    tally.onLost(lost);

    auto chain = tally.busiest(deps.trace.ticksPerSecond());
    const std::size_t frames = chain ? chain->frameMs.size() : 0;
    // A missing chain counts as 0 frames and leaves here, so chain can be dereferenced below.
    if (frames < kMinFrames)
        return fail("só " + std::to_string(frames) + " quadros do jogo chegaram (são precisos " +
                    std::to_string(kMinFrames) + "): não medido, nada foi salvo");
    out.figures = frameFigures(chain->frameMs);
    out.chart = chartPoints(chain->frameMs, kChartPoints);
    out.frames = frames;
    double total = 0;
    for (const double ms : chain->frameMs) total += ms;
    // Milliseconds to seconds with one decimal: 59960 ms gives 599.6, rounded to 600, so 60.0.
    out.seconds = std::round(total / 100) / 10;
    out.api = chain->api;
    out.pid = chain->pid;
    out.cut = tally.cut();
    return out;
}

}  // namespace raz::fps
