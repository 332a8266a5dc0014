// Whose signature an update is taken from: a short built-in list of publisher keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace raz::update {

// The signer keys this build accepts (SubjectPublicKeyInfo, DER, lower-case hexadecimal): the
// release publisher's current and next key; in the test build, the test publisher's.
std::vector<std::string> builtInSignerKeys();
// Whether key is one of keys; an empty key never is.
bool keyListed(const std::vector<std::string>& keys, std::string_view key);

}  // namespace raz::update
