#include "obf/hidden.hpp"

namespace raz::obf {
namespace {

// 36 characters each. Only the shipped build talks to the public server; every other build
// (the test machine's included) asks a server of the tests on loopback.
#if defined(RAZ_PUBLIC_ENDPOINTS) && RAZ_PUBLIC_ENDPOINTS
constexpr auto kStoredEndpoint = hide("https://atualiza.edevuradov.com/m?t=");
#else
constexpr auto kStoredEndpoint = hide("http://127.0.0.1:47821/manifesto?ts=");
#endif
static_assert(kStoredEndpoint.size() == 36);

}  // namespace

const std::string& updateEndpoint() {
    static const std::string text = reveal(kStoredEndpoint);
    return text;
}

}  // namespace raz::obf
