// A reader of ZIP archives held in memory, for the update package. The archive is outside
// input: every offset and size is checked against the archive before it is used, entries are
// limited to what the central directory can hold, inflated entries to a caller's limit, and
// only the stored and deflate methods are read (a clear error for any other).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace raz::update {

struct ZipEntry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;  // 0 stored, 8 deflate
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t localOffset = 0;
};

class ZipArchive {
  public:
    // Reads the end record and the central directory; data must outlive the archive.
    static Result<ZipArchive> open(std::string_view data);

    // In archive (central directory) order.
    const std::vector<ZipEntry>& entries() const { return entries_; }
    // The entry's whole content, its checksum verified; an entry larger than maxSize is refused
    // before anything is inflated.
    Result<std::string> read(const ZipEntry& entry, std::size_t maxSize) const;

  private:
    std::string_view data_;
    std::vector<ZipEntry> entries_;
};

// True when the name's extension (from its last dot, when no "/" or "\" follows that dot) is
// ".exe" in any case.
bool isExeName(std::string_view name);

}  // namespace raz::update
