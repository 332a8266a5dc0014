// The loopback HTTP server: the library behind the program's own router.
#pragma once

#include <memory>
#include <string>

#include "core/result.hpp"
#include "server/http.hpp"

namespace raz::server {

class Listener {
  public:
    Listener();
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds the host (127.0.0.1) on a port the system picks; the result is "HOST:PORT".
    Result<std::string> open(const std::string& host);
    // Serves every request on a thread of its own until the process ends or stop(). Blocks.
    void serve(const Router& router);
    // Ends serve(); for tests, which outlive their server.
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace raz::server
