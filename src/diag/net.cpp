#include "diag/net.hpp"

#include <cmath>
#include <system_error>
#include <thread>

namespace raz::diag {

NetResult summarise(std::string label, const std::vector<double>& samples, int losses) {
    NetResult r;
    r.Name = std::move(label);
    if (samples.empty()) {
        r.Loss = 100;
        r.Error = true;
        return r;
    }
    double sum = 0;
    for (double s : samples) sum += s;
    double jitter = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        jitter += std::fabs(samples[i] - samples[i - 1]);
    if (samples.size() > 1) jitter /= static_cast<double>(samples.size() - 1);
    // std::round rounds halves away from zero.
    r.Avg = static_cast<int>(std::round(sum / static_cast<double>(samples.size())));
    r.Jitter = static_cast<int>(std::round(jitter));
    r.Loss = losses * 100 / kAttempts;
    return r;
}

NetResult pingTest(const Endpoint& e, Connector& connector, Clock& clock) {
    std::vector<double> samples;
    int losses = 0;
    for (int i = 0; i < kAttempts; ++i) {
        if (i > 0) clock.sleepMs(kPauseMs);
        const auto took = connector.connect(e.host, e.port, kConnectLimit);
        if (!took) {
            ++losses;
            continue;
        }
        samples.push_back(static_cast<double>(took->count()) / 1000.0);
    }
    return summarise(e.label, samples, losses);
}

const std::vector<Endpoint>& netEndpoints() {
    static const std::vector<Endpoint> endpoints = {
#if RAZ_PUBLIC_ENDPOINTS
        {"Cloudflare (São Paulo)", "1.1.1.1", 443},
        {"Google (São Paulo)", "8.8.8.8", 443},
        {"AWS São Paulo", "dynamodb.sa-east-1.amazonaws.com", 443},
#else
        // Served by the tests: 47811 accepts, 47812 refuses, 47813 never answers (reached by
        // name, so that the resolver's path runs too).
        {"Cloudflare (São Paulo)", "127.0.0.1", 47811},
        {"Google (São Paulo)", "127.0.0.1", 47812},
        {"AWS São Paulo", "localhost", 47813},
#endif
    };
    return endpoints;
}

std::vector<NetResult> netTest(const std::vector<Endpoint>& endpoints, Connector& connector,
                               Clock& clock) {
    std::vector<NetResult> results(endpoints.size());
    std::vector<std::thread> probes;
    probes.reserve(endpoints.size());
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        auto probe = [&, i] { results[i] = pingTest(endpoints[i], connector, clock); };
        try {
            probes.emplace_back(probe);
        } catch (const std::system_error&) {
            probe();  // no thread to be had: this endpoint is measured here, after the others
        }
    }
    for (auto& t : probes) t.join();
    return results;
}

nlohmann::ordered_json toJson(const NetResult& r) {
    nlohmann::ordered_json o;
    o["name"] = r.Name;
    o["avg"] = r.Avg;
    o["jitter"] = r.Jitter;
    o["loss"] = r.Loss;
    if (r.Error) o["error"] = true;
    return o;
}

}  // namespace raz::diag
