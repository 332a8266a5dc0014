/*
 * Turns a command into one line of searchable text, undoing the Base64 and UTF-16LE layers of a
 * PowerShell -EncodedCommand argument so that rules can match the script's own words.
 */
#include "fakes/tool_outputs.hpp"

#include "core/utf.hpp"

namespace raz::fakes {
namespace {

std::string base64Decode(std::string_view in) {
    static const std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buf = 0;
    int bits = 0;
    for (char c : in) {
        const auto v = alphabet.find(c);
        if (v == std::string_view::npos) continue;  // padding
        // Six bits enter per character and a byte leaves once eight are waiting; older bits stay
        // in buf, and the mask drops them. "ZABp" gives 64 00 69.
        buf = (buf << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((buf >> bits) & 0xFF);
        }
    }
    return out;
}

std::string fromUtf16le(const std::string& bytes) {
    std::u16string units;
    // Low byte first: 64 00 becomes 'd'. An odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += char16_t(static_cast<unsigned char>(bytes[i]) |
                          static_cast<unsigned char>(bytes[i + 1]) << 8);
    return toUtf8(units);
}

}  // namespace

std::string ToolOutputs::describe(const run::Command& c) {
    std::string d = c.program;
    for (std::size_t i = 0; i < c.args.size(); ++i) {
        d += ' ';
        if (i > 0 && c.args[i - 1] == "-EncodedCommand")
            d += fromUtf16le(base64Decode(c.args[i]));
        else
            d += c.args[i];
    }
    if (!c.commandLine.empty()) d += " " + c.commandLine;
    return d;
}

}  // namespace raz::fakes
