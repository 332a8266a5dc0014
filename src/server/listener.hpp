// The loopback HTTP server: the library behind the program's own router.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "server/http.hpp"

namespace raz::server {

// Starts a thread that runs the task; throws (std::system_error) when none can be started.
using StartThread = std::function<void(std::function<void()>)>;

class Listener {
  public:
    // startThread is for tests; by default every connection gets a detached std::thread.
    explicit Listener(StartThread startThread = {});
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds the host (127.0.0.1) on a port the system picks; the result is "HOST:PORT".
    Result<std::string> open(const std::string& host);
    // Serves every request on a thread of its own until the process ends or stop(). Blocks.
    void serve(const Router& router);
    // Ends serve(); connections already open finish on their own threads (for tests).
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace raz::server
