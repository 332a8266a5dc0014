#include "fps/win32/trace.hpp"

// clang-format off
#include <windows.h>
#include <evntrace.h>
#include <evntcons.h>
// clang-format on

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "winapi/win32/win32.hpp"

namespace raz::fps::win32 {

namespace {

// From evntprov.h of the Windows SDK (Windows 8.1 and later), absent from MinGW's headers.
constexpr ULONG kFilterTypeEventId = 0x80000200;  // EVENT_FILTER_TYPE_EVENT_ID
constexpr ULONG kEnableParametersVersion2 = 2;    // ENABLE_TRACE_PARAMETERS_VERSION_2
struct EventIdFilter {                            // EVENT_FILTER_EVENT_ID with one id
    BOOLEAN filterIn;
    UCHAR reserved;
    USHORT count;
    USHORT events[1];
};

GUID toGuid(const Guid& g) {
    GUID out;
    out.Data1 = g.data1;
    out.Data2 = g.data2;
    out.Data3 = g.data3;
    std::memcpy(out.Data4, g.data4.data(), 8);
    return out;
}

Guid fromGuid(const GUID& g) {
    Guid out{g.Data1, g.Data2, g.Data3, {}};
    std::memcpy(out.data4.data(), g.Data4, 8);
    return out;
}

// EVENT_TRACE_PROPERTIES followed by room for the session's name, as StartTraceW and
// ControlTraceW want it.
struct Properties {
    std::vector<unsigned char> bytes;
    Properties() : bytes(sizeof(EVENT_TRACE_PROPERTIES) + 1024, 0) {
        auto* p = get();
        p->Wnode.BufferSize = static_cast<ULONG>(bytes.size());
        p->LoggerNameOffset = sizeof(EVENT_TRACE_PROPERTIES);
    }
    EVENT_TRACE_PROPERTIES* get() {
        return reinterpret_cast<EVENT_TRACE_PROPERTIES*>(bytes.data());
    }
};

const std::wstring& sessionName() {
    static const std::wstring name = *winapi::win32::u16(kSessionName);
    return name;
}

std::string startError(ULONG code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
            return "acesso negado ao rastreamento de eventos (o programa precisa ser "
                   "administrador; um anticheat também pode bloquear)";
        case ERROR_NO_SYSTEM_RESOURCES:
            return "as 64 sessões de rastreamento do Windows já estão em uso";
        default:
            return winapi::win32::errorText(code);
    }
}

// What the reading thread shares with the session: the sink while the session wants events,
// and whether the thread has ended. The thread keeps it alive, so a thread that outlives its
// session (a ProcessTrace that does not return) touches nothing freed.
struct Reader {
    std::mutex lock;
    std::condition_variable ended;
    TraceSink* sink = nullptr;  // null once the session stopped
    bool done = false;
};

// How long a stop waits for ProcessTrace to return once the session was closed.
constexpr auto kReaderEnd = std::chrono::seconds(5);

class RealSession final : public TraceSession {
  public:
    RealSession(TraceSink& sink) : reader_(std::make_shared<Reader>()) { reader_->sink = &sink; }
    ~RealSession() override { (void)stop(); }

    Status open() {
        Properties props;
        auto* p = props.get();
        p->Wnode.Flags = WNODE_FLAG_TRACED_GUID;
        p->Wnode.ClientContext = 1;  // time stamps from the performance counter
        p->LogFileMode = EVENT_TRACE_REAL_TIME_MODE;
        p->BufferSize = 64;  // KiB
        p->MinimumBuffers = 4;
        p->MaximumBuffers = 32;
        p->FlushTimer = 1;
        ULONG rc = StartTraceW(&session_, sessionName().c_str(), p);
        if (rc == ERROR_ALREADY_EXISTS) {
            // Ours, left by a copy that died (the name is the program's own): stopped, once.
            Properties again;
            (void)ControlTraceW(0, sessionName().c_str(), again.get(), EVENT_TRACE_CONTROL_STOP);
            Properties fresh;
            std::memcpy(fresh.bytes.data(), props.bytes.data(), props.bytes.size());
            rc = StartTraceW(&session_, sessionName().c_str(), fresh.get());
        }
        if (rc != ERROR_SUCCESS) {
            session_ = 0;
            return fail(startError(rc));
        }
        started_ = true;
        if (auto r = enable(kDxgiProvider, kDxgiPresentStart, kAllKeywords); !r) {
            return fail(r.error().message);
        }
        // Old games present through Direct3D 9; a refusal here leaves DXGI's.
        (void)enable(kD3d9Provider, kD3d9PresentStart, kAllKeywords);

        EVENT_TRACE_LOGFILEW log{};
        log.LoggerName = const_cast<wchar_t*>(sessionName().c_str());
        log.ProcessTraceMode = PROCESS_TRACE_MODE_REAL_TIME | PROCESS_TRACE_MODE_EVENT_RECORD;
        log.EventRecordCallback = &RealSession::onRecord;
        log.Context = reader_.get();
        consumer_ = OpenTraceW(&log);
        if (consumer_ == INVALID_PROCESSTRACE_HANDLE)
            return fail("a sessão de rastreamento não pôde ser lida (" +
                        startError(GetLastError()) + ")");
        consumerOpen_ = true;
        thread_ = std::thread([reader = reader_, handle = consumer_]() mutable {
            (void)ProcessTrace(&handle, 1, nullptr, nullptr);
            const std::lock_guard<std::mutex> hold(reader->lock);
            reader->done = true;
            reader->ended.notify_all();
        });
        return {};
    }

    std::uint64_t stop() override {
        std::uint64_t lost = 0;
        if (started_) {
            Properties props;
            if (ControlTraceW(session_, nullptr, props.get(), EVENT_TRACE_CONTROL_STOP) ==
                ERROR_SUCCESS)
                lost = std::uint64_t(props.get()->EventsLost) + props.get()->RealTimeBuffersLost;
            started_ = false;
        }
        if (consumerOpen_) {
            (void)CloseTrace(consumer_);
            consumerOpen_ = false;
        }
        if (thread_.joinable()) {
            std::unique_lock<std::mutex> hold(reader_->lock);
            reader_->sink = nullptr;  // nothing more reaches the capture
            const bool ended =
                reader_->ended.wait_for(hold, kReaderEnd, [&] { return reader_->done; });
            hold.unlock();
            // A reader that the closed session did not let go is left to end on its own: the
            // capture (and the program's end, which waits for it) never hangs on it.
            if (ended)
                thread_.join();
            else
                thread_.detach();
        }
        return lost;
    }

  private:
    Status enable(const Guid& provider, USHORT id, ULONGLONG keyword) {
        const GUID guid = toGuid(provider);
        EventIdFilter filter{TRUE, 0, 1, {id}};
        EVENT_FILTER_DESCRIPTOR desc{};
        desc.Ptr = reinterpret_cast<ULONGLONG>(&filter);
        desc.Size = sizeof filter;
        desc.Type = kFilterTypeEventId;
        ENABLE_TRACE_PARAMETERS params{};
        params.Version = kEnableParametersVersion2;
        params.EnableFilterDesc = &desc;
        params.FilterDescCount = 1;
        const ULONG rc = EnableTraceEx2(session_, &guid, EVENT_CONTROL_CODE_ENABLE_PROVIDER,
                                        TRACE_LEVEL_INFORMATION, keyword, 0, 0, &params);
        if (rc == ERROR_SUCCESS) return {};
        if (rc == ERROR_NO_SYSTEM_RESOURCES)
            return fail("oito sessões já recebem os eventos do DirectX (o limite do Windows)");
        return fail(startError(rc));
    }

    static void WINAPI onRecord(PEVENT_RECORD r) {
        auto* reader = static_cast<Reader*>(r->UserContext);
        EventRecord rec;
        rec.provider = fromGuid(r->EventHeader.ProviderId);
        rec.id = r->EventHeader.EventDescriptor.Id;
        rec.flags = r->EventHeader.Flags;
        rec.pid = r->EventHeader.ProcessId;
        rec.timestamp = r->EventHeader.TimeStamp.QuadPart;
        rec.data = {static_cast<const std::uint8_t*>(r->UserData), r->UserDataLength};
        const std::lock_guard<std::mutex> hold(reader->lock);
        if (reader->sink) reader->sink->onEvent(rec);
    }

    std::shared_ptr<Reader> reader_;
    TRACEHANDLE session_ = 0;
    TRACEHANDLE consumer_ = INVALID_PROCESSTRACE_HANDLE;
    bool started_ = false;
    bool consumerOpen_ = false;
    std::thread thread_;
};

}  // namespace

bool RealFrameTrace::stopLeftover() {
    Properties props;
    return ControlTraceW(0, sessionName().c_str(), props.get(), EVENT_TRACE_CONTROL_STOP) ==
           ERROR_SUCCESS;
}

Result<std::unique_ptr<TraceSession>> RealFrameTrace::start(TraceSink& sink) {
    auto session = std::make_unique<RealSession>(sink);
    // A half-opened session is stopped and closed by its destructor.
    if (auto r = session->open(); !r) return r.error();
    return std::unique_ptr<TraceSession>(std::move(session));
}

std::int64_t RealFrameTrace::ticksPerSecond() {
    LARGE_INTEGER f;
    return QueryPerformanceFrequency(&f) ? f.QuadPart : 0;
}

std::optional<bool> RealFrameTrace::onBattery() {
    SYSTEM_POWER_STATUS s;
    if (!GetSystemPowerStatus(&s) || s.ACLineStatus == 255) return std::nullopt;
    return s.ACLineStatus == 0;
}

}  // namespace raz::fps::win32
