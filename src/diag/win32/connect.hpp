#pragma once

#include "diag/net.hpp"

namespace raz::diag::win32 {

// TCP connects over Winsock: a non-blocking socket and a wait, and a name lookup on a thread
// of its own that the attempt stops waiting for at its limit (a blocking getaddrinfo could
// take far longer than 1.5 seconds).
class RealConnector final : public Connector {
  public:
    RealConnector();
    ~RealConnector() override;
    RealConnector(const RealConnector&) = delete;
    RealConnector& operator=(const RealConnector&) = delete;

    std::optional<std::chrono::microseconds> connect(std::string_view host, std::uint16_t port,
                                                     std::chrono::milliseconds limit) override;

  private:
    bool started_ = false;
};

}  // namespace raz::diag::win32
