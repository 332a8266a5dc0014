// What a capture asks of Windows: a real-time event-trace session of the program's own name
// with the present events of DXGI and Direct3D 9 enabled, delivered on a thread of its own. The
// real calls live in win32/trace.hpp; unit tests and the benchmark script a fake.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/result.hpp"
#include "fps/events.hpp"

namespace raz::fps {

// The session's fixed name: one capture at a time in the whole PC, and a session left by a copy
// of the program that died is found by it.
inline constexpr const char* kSessionName = "RAZ Edevuradov FPS";

// Told of every event, on the session's thread.
class TraceSink {
  public:
    virtual ~TraceSink() = default;
    virtual void onEvent(const EventRecord& record) = 0;
};

class TraceSession {
  public:
    // Stops the session if stop() was not called.
    virtual ~TraceSession() = default;
    // Stops the session, waits for its thread, and answers how many events and buffers the
    // system lost meanwhile. Once stopped, the sink is told nothing more.
    virtual std::uint64_t stop() = 0;
};

class FrameTrace {
  public:
    virtual ~FrameTrace() = default;
    // Stops a session of kSessionName that nobody controls any more; true when one was there.
    virtual bool stopLeftover() = 0;
    // Starts the session; the error says why it cannot (sessions in use, access refused...).
    virtual Result<std::unique_ptr<TraceSession>> start(TraceSink& sink) = 0;
    // The performance counter's ticks per second (the events' time stamps).
    virtual std::int64_t ticksPerSecond() = 0;
    // Whether the PC runs on its battery; nullopt when Windows does not say.
    virtual std::optional<bool> onBattery() = 0;
};

}  // namespace raz::fps
