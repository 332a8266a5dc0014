/*
 * Performs one HTTP GET through WinHTTP within a single time limit for the whole exchange. get
 * splits the address, opens session, connection and request, sends, reads the status and then
 * collects the body piece by piece. A Deadline made at the start is applied again before the
 * blocking calls, so that each gets what remains rather than a fresh allowance. Failures before
 * the status is known come back as an error; later ones in the body go into readError beside what
 * had already arrived.
 */
#include "update/win32/update.hpp"

#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "winapi/win32/win32.hpp"

namespace raz::update::win32 {
namespace {

using winapi::win32::lastError;
using winapi::win32::u16;
using winapi::win32::u8;

// Lets the owning wrapper close WinHTTP handles. In get they are locals, so they close in reverse
// order: request, connection, session.
struct CloseInternet {
    void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using Internet = winapi::win32::Owned<HINTERNET, CloseInternet>;

using SteadyClock = std::chrono::steady_clock;

// A fixed end point on the steady clock, which a change of the system's time does not move.
class Deadline {
  public:
    explicit Deadline(std::int64_t ms) : end_(SteadyClock::now() + std::chrono::milliseconds(ms)) {}
    std::int64_t leftMs() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end_ - SteadyClock::now());
        return std::max<std::int64_t>(0, left.count());
    }
    bool passed() const { return SteadyClock::now() >= end_; }
    // Every phase of the next blocking call may take only what is left.
    bool bound(HINTERNET h) const {
        const auto left = leftMs();
        // WinHTTP reads a time-out of zero as no limit, so a spent deadline must stop here and
        // never reach the call below.
        if (left <= 0) return false;
        // The same value goes to resolving, connecting, sending and receiving: with 3000 of 8000
        // ms used, each phase is given 5000. The cap keeps a very long limit from overflowing the
        // int.
        const int ms = static_cast<int>(std::min<std::int64_t>(left, INT32_MAX));
        return WinHttpSetTimeouts(h, ms, ms, ms, ms) != FALSE;
    }

  private:
    SteadyClock::time_point end_;
};

Error timedOut() {
    return fail("tempo esgotado");
}

// A call that failed: a time-out (WinHTTP's, or the socket's under Wine) or the time running
// out reads "tempo esgotado", anything else the system's message.
std::string failure(const Deadline& deadline) {
    // Read first, before another call can change the thread's last error.
    const DWORD code = GetLastError();
    if (deadline.passed() || code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT)
        return "tempo esgotado";
    return winapi::win32::errorText(code);
}

std::wstring queryText(HINTERNET req, DWORD what) {
    DWORD size = 0;
    // Called without a buffer to learn the size in bytes; the failure with
    // ERROR_INSUFFICIENT_BUFFER is the expected outcome. A missing header, or one above 64 KiB,
    // gives an empty text.
    WinHttpQueryHeaders(req, what, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0 || size > 65536) return {};
    std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(req, what, WINHTTP_HEADER_NAME_BY_INDEX, buf.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
        return {};
    // On success the size no longer counts the terminator: "Not Found" asks for 20 bytes at first,
    // then reports 18, which leaves 9 characters.
    buf.resize(size / sizeof(wchar_t));
    return buf;
}

}  // namespace

Result<HttpReply> RealHttp::get(const HttpGet& r) {
    // Started before the address is even parsed, so all the work below counts against totalMs.
    const Deadline deadline(r.totalMs);
    auto url = u16(r.url);
    if (!url || url->size() > 32767) return fail("endereço inválido");

    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // A length of -1 with a null pointer asks for a pointer into url itself. Those parts are not
    // zero-terminated, so they are copied below by their lengths, and url must live until then.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url->c_str(), 0, 0, &parts)) return lastError();
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        return fail("endereço inválido");
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The query is split off as extra information and has to be joined again: "/a" and "?b=1" give
    // "/a?b=1".
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

#if defined(RAZ_PUBLIC_ENDPOINTS) && RAZ_PUBLIC_ENDPOINTS
    // The build decides between the system's automatic proxy settings here and a direct connection
    // below.
    const DWORD access = WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY;
#else
    const DWORD access = WINHTTP_ACCESS_TYPE_NO_PROXY;
#endif
    // No agent name: the program sends no headers of its own.
    const Internet session(
        WinHttpOpen(nullptr, access, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return lastError();
    // Set on the session first, so that the handles opened from it start with these limits.
    if (!deadline.bound(session.get())) return timedOut();
    const Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) return lastError();
    const Internet req(
        WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES,
                           parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    if (!req) return lastError();

    if (!deadline.bound(req.get())) return timedOut();
    if (!WinHttpSendRequest(req.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                            0, 0))
        return fail(failure(deadline));
    // Sending has used up part of the time, so the limits are lowered again before the wait for
    // the reply.
    if (!deadline.bound(req.get())) return timedOut();
    if (!WinHttpReceiveResponse(req.get(), nullptr)) return fail(failure(deadline));

    HttpReply reply;
    DWORD status = 0, size = sizeof(status);
    // The number flag makes WinHTTP write a DWORD instead of text.
    if (!WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return lastError();
    reply.status = static_cast<int>(status);
    reply.statusLine = std::to_string(status);
    // The reason is optional: 404 with "Not Found" gives "404 Not Found", without it just "404".
    if (const auto reason = queryText(req.get(), WINHTTP_QUERY_STATUS_TEXT); !reason.empty())
        reply.statusLine += " " + u8(reason);
    // The body stays empty and readError unset, so the caller has to look at the status.
    if (r.bodyOnlyOn200 && status != 200) return reply;

    DWORD length = 0;
    // The earlier query may have written to size, so it is set again before reuse.
    size = sizeof(length);
    // The announced length merely reserves memory. A reply without one is read the same way, and
    // the cap keeps a huge announcement from reserving more than maxBytes.
    if (WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &length, &size, WINHTTP_NO_HEADER_INDEX))
        reply.body.reserve(std::min<std::size_t>(length, r.maxBytes));
    // Ask what has arrived, then read just that: a read never waits for more than is there,
    // so the time is checked between any two pieces of a reply that trickles in.
    std::vector<char> buf(1 << 16);
    // Reaching maxBytes ends the loop without a readError, so a body cut at the limit looks like a
    // complete one to the caller.
    while (reply.body.size() < r.maxBytes) {
        DWORD ready = 0;
        if (!deadline.bound(req.get())) {
            reply.readError = "tempo esgotado";
            break;
        }
        if (!WinHttpQueryDataAvailable(req.get(), &ready)) {
            reply.readError = failure(deadline);
            break;
        }
        if (ready == 0) break;  // the end of the body
        // The smallest of three limits: with 100000 bytes ready, a buffer of 65536 and 1000 left
        // up to maxBytes, it reads 1000.
        const DWORD want = static_cast<DWORD>(
            std::min<std::size_t>({buf.size(), ready, r.maxBytes - reply.body.size()}));
        DWORD got = 0;
        if (!WinHttpReadData(req.get(), buf.data(), want, &got)) {
            reply.readError = failure(deadline);
            break;
        }
        if (got == 0) break;
        reply.body.append(buf.data(), got);
        // Checked after the append, so the late piece is kept, but the reply is marked as
        // unfinished even if that piece was the last.
        if (deadline.passed()) {
            reply.readError = "tempo esgotado";
            break;
        }
    }
    return reply;
}

}  // namespace raz::update::win32
