// The update manifest and the version order on arbitrary text: refused or read, never a crash;
// and no version is greater than itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/update.hpp"
#include "update/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto m = raz::update::parseManifest(text)) {
        if (raz::update::versaoMaior(m->Versao, m->Versao)) std::abort();
    }
    const auto half = text.substr(0, size / 2), rest = text.substr(size / 2);
    if (raz::update::versaoMaior(half, rest) && raz::update::versaoMaior(rest, half)) std::abort();
    return 0;
}
