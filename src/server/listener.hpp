// The loopback HTTP server: the library behind the program's own router.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "server/http.hpp"

namespace raz::server {

// Starts a thread that runs the task; throws (std::system_error) when none can be started.
using StartThread = std::function<void(std::function<void()>)>;

// Whether a request carries what lets its connection stay (the token, or the window's one-time
// code on the page).
using Trusted = std::function<bool(const Request&)>;

// What a connection that has not yet sent a whole request head that is trusted may take: it is
// closed once `head` has passed since it was accepted (however slowly its bytes trickle in),
// and at most `waiting` such connections are held: a new one closes the oldest. So a flood of
// connections without the token holds a few threads for a moment, and the page's own new
// connections, which send their head at once, still get through.
struct ConnectionLimits {
    std::chrono::milliseconds head{2000};
    std::size_t waiting = 64;
};

// The listening socket's options as the system reports them.
struct SocketFlags {
    int exclusive = 0;  // SO_EXCLUSIVEADDRUSE (Windows); always 0 elsewhere
    int reuse = 0;      // SO_REUSEADDR
};

class Listener {
  public:
    // startThread is for tests; by default every connection gets a detached std::thread.
    explicit Listener(StartThread startThread = {}, ConnectionLimits limits = {});
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds the host (127.0.0.1) on a port the system picks; the result is "HOST:PORT".
    Result<std::string> open(const std::string& host);
    // The options the listening socket holds: on Windows the port is ours alone
    // (SO_EXCLUSIVEADDRUSE, without SO_REUSEADDR).
    Result<SocketFlags> socketFlags() const;
    // Serves every request on a thread of its own until the process ends or stop(). Blocks.
    // Without `trusted`, every whole request head is.
    void serve(const Router& router, Trusted trusted = {});
    // Ends serve(); connections already open finish on their own threads (for tests).
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace raz::server
