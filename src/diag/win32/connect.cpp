#include "diag/win32/connect.hpp"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace raz::diag::win32 {

namespace {

using Clock = std::chrono::steady_clock;

struct SocketCloser {
    SOCKET s = INVALID_SOCKET;
    ~SocketCloser() {
        if (s != INVALID_SOCKET) closesocket(s);
    }
};

// One lookup, shared by the attempt and the thread that resolves: whichever leaves last
// frees it, so an attempt that gave up never waits for the resolver.
struct Lookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::optional<in_addr> address;
};

std::optional<in_addr> resolve(const std::string& host, Clock::time_point deadline) {
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, host] {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_protocol = IPPROTO_TCP;
            addrinfo* list = nullptr;
            std::optional<in_addr> found;
            if (getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0) {
                for (addrinfo* a = list; a; a = a->ai_next) {
                    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
                        found = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
                        break;
                    }
                }
                freeaddrinfo(list);
            }
            const std::lock_guard<std::mutex> held(lookup->lock);
            lookup->address = found;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock<std::mutex> held(lookup->lock);
    if (!lookup->done.wait_until(held, deadline, [&] { return lookup->finished; }))
        return std::nullopt;
    return lookup->address;
}

}  // namespace

RealConnector::RealConnector() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

RealConnector::~RealConnector() {
    if (started_) WSACleanup();
}

std::optional<std::chrono::microseconds> RealConnector::connect(std::string_view host,
                                                                std::uint16_t port,
                                                                std::chrono::milliseconds limit) {
    const auto start = Clock::now();
    const auto deadline = start + limit;
    if (!started_ || host.empty() || host.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string name(host);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, name.c_str(), &to.sin_addr) != 1) {
        const auto found = resolve(name, deadline);
        if (!found) return std::nullopt;
        to.sin_addr = *found;
    }

    SocketCloser sock{socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
    if (sock.s == INVALID_SOCKET) return std::nullopt;
    u_long nonBlocking = 1;
    if (ioctlsocket(sock.s, FIONBIO, &nonBlocking) != 0) return std::nullopt;
    if (::connect(sock.s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK) return std::nullopt;
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(sock.s, &writable);
        FD_SET(sock.s, &failed);
        timeval wait{};
        wait.tv_sec = static_cast<long>(left.count() / 1'000'000);
        wait.tv_usec = static_cast<long>(left.count() % 1'000'000);
        // A refused connect shows in the exception set on Windows.
        if (select(0, nullptr, &writable, &failed, &wait) <= 0) return std::nullopt;
        if (FD_ISSET(sock.s, &failed) || !FD_ISSET(sock.s, &writable)) return std::nullopt;
        int err = 0;
        int len = sizeof err;
        if (getsockopt(sock.s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0 ||
            err != 0)
            return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

}  // namespace raz::diag::win32
