// Builds ZIP archives for the tests and benchmarks of the ZIP reader: stored or deflated
// entries, and the fields a damaged archive gets wrong.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace raz::fakes {

// One archive entry. With crc and size left empty, buildZip computes the true values from data; a
// value given here is written in their place, in both the local and the central header.
struct ZipItem {
    ZipItem(std::string name, std::string data, std::uint16_t method = 8,
            std::optional<std::uint32_t> crc = {}, std::optional<std::uint32_t> size = {},
            std::uint16_t flags = 0)
        : name(std::move(name)),
          data(std::move(data)),
          method(method),
          crc(crc),
          size(size),
          flags(flags) {}
    std::string name;
    std::string data;
    std::uint16_t method = 8;           // 0 stored, 8 deflate; another value is written as it is
    std::optional<std::uint32_t> crc;   // a wrong checksum
    std::optional<std::uint32_t> size;  // a wrong uncompressed size
    std::uint16_t flags = 0;
};

// Negative window bits make zlib emit a bare deflate stream without its own header and checksum,
// which is the form a ZIP entry holds.
inline std::string rawDeflate(const std::string& data, int level = Z_DEFAULT_COMPRESSION) {
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete;
    // the string is cut to the real length afterwards.
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Lays out each local header with its name and data, then the central directory, then the end
// record. One stored entry "a" holding "hi" takes 30 + 1 + 2 = 33 bytes, its central record 46 + 1
// = 47 and the end record 22, so 102 in all.
inline std::string buildZip(const std::vector<ZipItem>& items, int level = Z_DEFAULT_COMPRESSION) {
    // ZIP numbers are little-endian: put32 of 0x04034b50 writes 50 4b 03 04, the "PK" signature.
    auto put16 = [](std::string& s, std::uint32_t v) {
        s += static_cast<char>(v & 0xff);
        s += static_cast<char>((v >> 8) & 0xff);
    };
    auto put32 = [&](std::string& s, std::uint32_t v) {
        put16(s, v & 0xffff);
        put16(s, v >> 16);
    };
    std::string out, central;
    for (const auto& it : items) {
        // Only method 8 is compressed; data under any other method number goes in unchanged.
        const std::string packed = it.method == 8 ? rawDeflate(it.data, level) : it.data;
        // The checksum covers the uncompressed data, whatever the method.
        const std::uint32_t crc = it.crc.value_or(static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(it.data.data()), static_cast<uInt>(it.data.size()))));
        const std::uint32_t size = it.size.value_or(static_cast<std::uint32_t>(it.data.size()));
        // Taken before the local header is appended, because the central record must point to
        // where that header starts.
        const auto offset = static_cast<std::uint32_t>(out.size());
        // These 26 bytes are identical in the local and central headers, so both are written from
        // here and cannot disagree.
        auto common = [&](std::string& s) {
            put16(s, 20);
            put16(s, it.flags);
            put16(s, it.method);
            put32(s, 0);  // time and date
            put32(s, crc);
            put32(s, static_cast<std::uint32_t>(packed.size()));
            put32(s, size);
            put16(s, static_cast<std::uint32_t>(it.name.size()));
            put16(s, 0);  // extra
        };
        put32(out, 0x04034b50);
        common(out);
        out += it.name;
        out += packed;
        put32(central, 0x02014b50);
        put16(central, 20);  // made by
        common(central);
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, 0);  // external attributes
        put32(central, offset);
        central += it.name;
    }
    // The directory begins where the last entry ends, so this has to be read before central is
    // appended.
    const auto cdOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count is written twice: entries on this disk and entries in total, equal in a
    // single-part archive.
    put16(out, static_cast<std::uint32_t>(items.size()));
    put16(out, static_cast<std::uint32_t>(items.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, cdOffset);
    put16(out, 0);
    return out;
}

}  // namespace raz::fakes
