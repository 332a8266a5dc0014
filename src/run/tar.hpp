// A reader of ustar archives held in memory. The archive is treated as untrusted: headers
// are bounded, checksums verified and sizes checked against what is left.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace raz::run {

struct TarEntry {
    std::string name;  // as stored: prefix "/" name
    char type = '0';   // '5' directory; anything else is written as a file
    std::string_view data;
};

class TarReader {
  public:
    explicit TarReader(std::string_view archive) : rest_(archive) {}
    // The next entry, nullopt at the end of the archive, or an error for a damaged one.
    Result<std::optional<TarEntry>> next();

  private:
    std::string_view rest_;
    bool done_ = false;
};

// Inflates a gzip stream, refusing output beyond maxOut bytes.
Result<std::string> gunzip(std::string_view gz, std::size_t maxOut);

}  // namespace raz::run
