/*
 * Turns raw registry bytes into typed values and back, on top of the Registry primitives. A read
 * runs query, checks the stored type and decodes the bytes, and a mismatch counts as not found; a
 * write encodes first and then hands the bytes to set. Nothing is kept between calls.
 */
#include "winapi/registry.hpp"

#include "core/utf.hpp"

namespace raz::winapi {

std::optional<std::uint32_t> regDword(Registry& reg, Root root, std::string_view path,
                                      std::string_view name) {
    auto v = reg.query(root, path, name);
    // Fewer than four bytes count as absent, which keeps the indexing below inside data; extra
    // bytes are ignored.
    if (!v || v->type != kRegDword || v->data.size() < 4) return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(v->data.data());
    // Lowest byte first: 01 02 00 00 gives 1 + 2 * 256 = 513.
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

std::optional<std::string> regString(Registry& reg, Root root, std::string_view path,
                                     std::string_view name) {
    auto v = reg.query(root, path, name);
    if (!v || (v->type != kRegSz && v->type != kRegExpandSz)) return std::nullopt;
    return fromUtf16leUntilZero(v->data);
}

std::optional<std::string> regBinary(Registry& reg, Root root, std::string_view path,
                                     std::string_view name) {
    auto v = reg.query(root, path, name);
    if (!v || v->type != kRegBinary) return std::nullopt;
    return std::move(v->data);
}

Status regSetString(Registry& reg, Root root, std::string_view path, std::string_view name,
                    std::string_view text) {
    if (hasNul(text)) return nulTextError();
    std::string data = toUtf16le(text);
    // The terminator is one UTF-16 unit, hence two bytes: "ab" is stored as 4 + 2 = 6.
    data.append(2, '\0');
    return reg.set(root, path, name, kRegSz, data);
}

Status regSetDword(Registry& reg, Root root, std::string_view path, std::string_view name,
                   std::uint32_t value) {
    std::string data(4, '\0');
    for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return reg.set(root, path, name, kRegDword, data);
}

bool fitsEnumeration(std::string_view name, std::size_t dataBytes) {
    // The name limit is strict because its buffer also holds the terminator: 511 units fit, 512 do
    // not. Data may fill its buffer exactly.
    return toUtf16(name).size() < kEnumNameUnits && dataBytes <= kEnumDataBytes;
}

std::pair<std::string, std::string> splitKey(std::string_view path) {
    const auto pos = path.rfind('\\');
    // Without a backslash the whole path is the last part and the parent is empty; "A\B\C" gives
    // "A\B" and "C".
    if (pos == std::string_view::npos) return {std::string(), std::string(path)};
    return {std::string(path.substr(0, pos)), std::string(path.substr(pos + 1))};
}

}  // namespace raz::winapi
