#include "update/zip.hpp"

#include <zlib.h>

#include <algorithm>
#include <optional>

#include "core/text.hpp"

namespace raz::update {
namespace {

constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxComment = 0xffff;

Error formatError() {
    return fail("zip: formato inválido");
}

std::uint16_t le16(std::string_view d, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) |
                                      static_cast<unsigned char>(d[at + 1]) << 8);
}
std::uint32_t le32(std::string_view d, std::size_t at) {
    return static_cast<std::uint32_t>(le16(d, at)) | static_cast<std::uint32_t>(le16(d, at + 2))
                                                         << 16;
}

// The end record: the last signature that sits where a record with its comment fits.
std::optional<std::size_t> findEnd(std::string_view d) {
    if (d.size() < kEndSize) return std::nullopt;
    const std::size_t last = d.size() - kEndSize;
    const std::size_t first = last > kMaxComment ? last - kMaxComment : 0;
    for (std::size_t at = last + 1; at-- > first;) {
        if (le32(d, at) == kEndSig && at + kEndSize + le16(d, at + 20) == d.size()) return at;
    }
    return std::nullopt;
}

}  // namespace

Result<ZipArchive> ZipArchive::open(std::string_view d) {
    const auto end = findEnd(d);
    if (!end) return formatError();
    const std::uint16_t disk = le16(d, *end + 4), cdDisk = le16(d, *end + 6);
    const std::uint16_t count = le16(d, *end + 10);
    const std::uint32_t cdSize = le32(d, *end + 12), cdOffset = le32(d, *end + 16);
    if (count == 0xffff || cdSize == 0xffffffff || cdOffset == 0xffffffff)
        return fail("zip: arquivo ZIP64 não suportado");
    if (disk != 0 || cdDisk != 0) return fail("zip: arquivo em várias partes não suportado");
    if (cdOffset > *end || cdSize > *end - cdOffset) return formatError();
    // Each entry takes at least its fixed record: the count cannot ask for more than fits.
    if (count > cdSize / kCentralSize) return formatError();

    ZipArchive zip;
    zip.data_ = d;
    zip.entries_.reserve(count);
    const std::string_view cd = d.substr(cdOffset, cdSize);
    std::size_t at = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        if (cd.size() - at < kCentralSize || le32(cd, at) != kCentralSig) return formatError();
        ZipEntry e;
        e.flags = le16(cd, at + 8);
        e.method = le16(cd, at + 10);
        e.crc = le32(cd, at + 16);
        e.compressed = le32(cd, at + 20);
        e.size = le32(cd, at + 24);
        const std::size_t nameLen = le16(cd, at + 28), extraLen = le16(cd, at + 30),
                          commentLen = le16(cd, at + 32);
        e.localOffset = le32(cd, at + 42);
        const std::size_t record = kCentralSize + nameLen + extraLen + commentLen;
        if (cd.size() - at < record) return formatError();
        e.name.assign(cd.substr(at + kCentralSize, nameLen));
        zip.entries_.push_back(std::move(e));
        at += record;
    }
    return zip;
}

Result<std::string> ZipArchive::read(const ZipEntry& e, std::size_t maxSize) const {
    if (e.compressed == 0xffffffff || e.size == 0xffffffff || e.localOffset == 0xffffffff)
        return fail("zip: arquivo ZIP64 não suportado");
    if (e.flags & 0x1) return fail("zip: entrada cifrada não suportada");
    if (e.method != 0 && e.method != 8) return fail("zip: método de compressão não suportado");
    if (e.size > maxSize) return fail("zip: entrada grande demais");
    const std::string_view d = data_;
    if (e.localOffset > d.size() || d.size() - e.localOffset < kLocalSize ||
        le32(d, e.localOffset) != kLocalSig)
        return formatError();
    const std::size_t start =
        e.localOffset + kLocalSize + le16(d, e.localOffset + 26) + le16(d, e.localOffset + 28);
    if (start > d.size() || e.compressed > d.size() - start) return formatError();
    const std::string_view packed = d.substr(start, e.compressed);

    // Deflate never packs more than about 1032 bytes into one: a larger claim is a lie, refused
    // before its room is allocated.
    if (e.method == 8 && e.size / 1100 > e.compressed) return formatError();

    std::string out;
    if (e.method == 0) {
        if (e.compressed != e.size) return formatError();
        out.assign(packed);
    } else {
        out.resize(e.size);
        z_stream zs{};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return fail("zip: falha ao descompactar");
        std::size_t inLeft = packed.size(), outDone = 0;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        int rc = Z_OK;
        // zlib counts in 32 bits: feed and drain it in slices.
        constexpr std::size_t kSlice = 1u << 30;
        while (rc == Z_OK) {
            const std::size_t inNow = std::min(inLeft, kSlice);
            const std::size_t outRoom = e.size - outDone;
            // One byte of room past the end lets a stream that runs long be caught.
            char spare = 0;
            zs.avail_in = static_cast<uInt>(inNow);
            if (outRoom > 0) {
                zs.next_out = reinterpret_cast<Bytef*>(out.data() + outDone);
                zs.avail_out = static_cast<uInt>(std::min(outRoom, kSlice));
            } else {
                zs.next_out = reinterpret_cast<Bytef*>(&spare);
                zs.avail_out = 1;
            }
            const uInt inBefore = zs.avail_in, outBefore = zs.avail_out;
            rc = inflate(&zs, Z_NO_FLUSH);
            inLeft -= inBefore - zs.avail_in;
            const std::size_t produced = outBefore - zs.avail_out;
            if (outRoom == 0 && produced > 0) {
                rc = Z_DATA_ERROR;  // more than the directory said
                break;
            }
            outDone += produced;
            if (rc == Z_BUF_ERROR && inLeft == 0) break;  // ran out of input
            if (rc == Z_BUF_ERROR) rc = Z_OK;
        }
        inflateEnd(&zs);
        if (rc != Z_STREAM_END || outDone != e.size)
            return fail("zip: dados compactados inválidos");
    }
    const auto crc = crc32_z(0L, reinterpret_cast<const Bytef*>(out.data()), out.size());
    if (crc != e.crc) return fail("zip: soma de verificação não confere");
    return out;
}

bool isExeName(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view ext = name.substr(dot);
    if (ext.find_first_of("/\\") != std::string_view::npos) return false;
    return equalsNoCase(ext, ".exe");
}

}  // namespace raz::update
