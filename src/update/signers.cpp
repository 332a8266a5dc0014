#include "update/signers.hpp"

namespace raz::update {
namespace {

// The release publisher's keys: the SubjectPublicKeyInfo of the signing certificate in use
// and of the one that will follow it, in DER as lower-case hexadecimal (see the README's
// release checklist). A copy takes an update only from a signer whose key is listed here, so
// the next key is added one release before the certificate is changed.
constexpr const char* kReleaseKeys[] = {
    nullptr,  // the current certificate's key
    nullptr,  // the next certificate's key
};

}  // namespace

std::vector<std::string> builtInSignerKeys() {
    std::vector<std::string> keys;
#if defined(RAZ_PUBLIC_ENDPOINTS) && RAZ_PUBLIC_ENDPOINTS
    for (const char* k : kReleaseKeys)
        if (k) keys.emplace_back(k);
#elif defined(RAZ_TEST_SIGNER_KEY)
    // The test build's throwaway publisher (tests/e2e/make-test-signer.sh), made in its build
    // folder.
    (void)kReleaseKeys;
    keys.emplace_back(RAZ_TEST_SIGNER_KEY);
#else
    (void)kReleaseKeys;
#endif
    return keys;
}

bool keyListed(const std::vector<std::string>& keys, std::string_view key) {
    if (key.empty()) return false;
    for (const auto& k : keys)
        if (k == key) return true;
    return false;
}

}  // namespace raz::update
