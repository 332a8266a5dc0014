// The connection test: latency, jitter and loss towards three endpoints, measured as the time
// a TCP connection takes to open (no ICMP), 15 attempts each, the three endpoints at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"

namespace raz::diag {

struct NetResult {
    std::string Name;
    int Avg = 0;         // ms, mean of the successful connect times
    int Jitter = 0;      // ms, mean absolute difference between successive successful times
    int Loss = 0;        // percent of failed attempts
    bool Error = false;  // no attempt succeeded

    bool operator==(const NetResult&) const = default;
};

struct Endpoint {
    std::string label;
    std::string host;  // an IPv4 address, or a name resolved on every attempt
    std::uint16_t port = 0;
};

inline constexpr int kAttempts = 15;
inline constexpr std::int64_t kPauseMs = 200;
// One attempt's whole limit, name resolution included.
inline constexpr std::chrono::milliseconds kConnectLimit{1500};

// Opens (and closes) one TCP connection. The real one is in win32/; tests use loopback
// listeners or a scripted fake.
class Connector {
  public:
    virtual ~Connector() = default;
    // The time the connection took to open, or nullopt when it failed (refused, unreachable,
    // name not resolved) or did not open within limit.
    virtual std::optional<std::chrono::microseconds> connect(std::string_view host,
                                                             std::uint16_t port,
                                                             std::chrono::milliseconds limit) = 0;
};

// The figures of one endpoint from its successful samples (ms, in attempt order) and losses.
NetResult summarise(std::string label, const std::vector<double>& samplesMs, int losses);

// pingTest: 15 attempts, 200 ms apart (clock.sleepMs).
NetResult pingTest(const Endpoint& endpoint, Connector& connector, Clock& clock);

// The endpoints of this build: the public ones in the shipped program; three loopback ports
// (one that accepts, one that refuses, one that never answers) in every tested build.
const std::vector<Endpoint>& netEndpoints();

// "/api/net": one thread per endpoint, each writing its own slot; waits for all.
std::vector<NetResult> netTest(const std::vector<Endpoint>& endpoints, Connector& connector,
                               Clock& clock);

nlohmann::ordered_json toJson(const NetResult& result);

}  // namespace raz::diag
