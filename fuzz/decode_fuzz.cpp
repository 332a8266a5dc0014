// Command output on arbitrary bytes: decode must always give valid UTF-8 (the bytes
// themselves when they are valid), and the noise filter, trimming, lower-casing, file-name
// and script-encoding helpers must take whatever decode or a tool gives them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/text.hpp"
#include "core/utf.hpp"
#include "run/command.hpp"
#include "run/decode.hpp"
#include "run/noise.hpp"
#include "run/psencode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string out = raz::run::decode(in);
    if (!raz::isValidUtf8(out)) std::abort();
    const bool valid = raz::isValidUtf8(in);
    if (valid && out != in) std::abort();
    if (!valid && (out.size() < size || out.size() > 3 * size)) std::abort();

    (void)raz::run::isNoise(in);
    const bool noise = raz::run::isNoise(out);
    const std::string_view trimmed = raz::trimSpace(out);
    if (trimmed.empty() && !noise) std::abort();  // blank lines are always noise
    if (out.find(trimmed) == std::string::npos) std::abort();
    if (!raz::isValidUtf8(raz::lowerText(out))) std::abort();
    (void)raz::lowerText(in);
    (void)raz::run::nomeArq(in);

    if (valid && raz::run::decodeScript(raz::run::encodeScript(in)) != std::string(in))
        std::abort();
    (void)raz::run::decodeScript(in);
    return 0;
}
