#pragma once

#include "fps/trace.hpp"

namespace raz::fps::win32 {

// A real-time session of kSessionName (StartTraceW, advapi32) with Microsoft-Windows-DXGI's
// present start (every keyword, an event-id filter for 42) and Microsoft-Windows-D3D9's (event
// 1) enabled through EnableTraceEx2, consumed by OpenTraceW and ProcessTrace on a thread of the
// session's own; stopped by ControlTraceW, the consumer closed by CloseTrace.
class RealFrameTrace final : public FrameTrace {
  public:
    bool stopLeftover() override;
    Result<std::unique_ptr<TraceSession>> start(TraceSink& sink) override;
    std::int64_t ticksPerSecond() override;
    std::optional<bool> onBattery() override;
};

}  // namespace raz::fps::win32
