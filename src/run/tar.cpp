#include "run/tar.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace raz::run {
namespace {

constexpr std::size_t kBlock = 512;

Error damaged() {
    return Error{"arquivo de scripts danificado"};
}

// A NUL-terminated field of at most n bytes.
std::string_view field(std::string_view block, std::size_t at, std::size_t n) {
    std::string_view f = block.substr(at, n);
    auto end = f.find('\0');
    return end == std::string_view::npos ? f : f.substr(0, end);
}

// An octal number, blanks and NULs around it allowed.
std::optional<std::uint64_t> octal(std::string_view f) {
    std::uint64_t v = 0;
    bool digits = false;
    for (char c : f) {
        if (c == ' ' || c == '\0') {
            if (digits) break;
            continue;
        }
        if (c < '0' || c > '7') return std::nullopt;
        if (v > (UINT64_MAX >> 3)) return std::nullopt;
        v = (v << 3) | static_cast<std::uint64_t>(c - '0');
        digits = true;
    }
    return v;
}

bool checksumOk(std::string_view block) {
    auto stored = octal(block.substr(148, 8));
    if (!stored) return false;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block[i]);
    return sum == *stored;
}

}  // namespace

Result<std::optional<TarEntry>> TarReader::next() {
    if (done_) return std::optional<TarEntry>{};
    if (rest_.empty()) {
        done_ = true;
        return std::optional<TarEntry>{};
    }
    if (rest_.size() < kBlock) return damaged();
    std::string_view block = rest_.substr(0, kBlock);
    if (std::all_of(block.begin(), block.end(), [](char c) { return c == '\0'; })) {
        done_ = true;  // the end-of-archive marker
        return std::optional<TarEntry>{};
    }
    if (!checksumOk(block)) return damaged();
    auto size = octal(block.substr(124, 12));
    if (!size) return damaged();
    rest_.remove_prefix(kBlock);
    if (*size > rest_.size()) return damaged();
    const std::size_t padded = static_cast<std::size_t>((*size + kBlock - 1) / kBlock * kBlock);

    TarEntry e;
    e.type = block[156] == '\0' ? '0' : block[156];
    std::string_view name = field(block, 0, 100);
    if (block.substr(257, 5) == "ustar") {
        std::string_view prefix = field(block, 345, 155);
        if (!prefix.empty()) {
            e.name.assign(prefix);
            e.name += '/';
        }
    }
    e.name += name;
    e.data = rest_.substr(0, static_cast<std::size_t>(*size));
    rest_.remove_prefix(std::min(padded, rest_.size()));
    return std::optional<TarEntry>{std::move(e)};
}

Result<std::string> gunzip(std::string_view gz, std::size_t maxOut) {
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return Error{"gzip: falha ao iniciar"};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    zs.avail_in = static_cast<uInt>(gz.size());
    std::string out;
    char buf[16384];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buf, sizeof buf - zs.avail_out);
        if (out.size() > maxOut) {
            rc = Z_MEM_ERROR;
            break;
        }
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_BUF_ERROR;  // the stream ended early
            break;
        }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return Error{"gzip: dados inválidos"};
    return out;
}

}  // namespace raz::run
