// FileOps over std::filesystem, for tests on the real file system. Correct on POSIX only:
// there symlink_status sees a link as itself. MinGW's std::filesystem follows links (its lstat
// is stat), so under Windows it serves only trees without links; the program itself deletes
// with winapi::win32::RealFiles.
#pragma once

#include "winapi/files.hpp"

namespace raz::fakes {

class StdFiles final : public winapi::FileOps {
  public:
    Result<std::optional<winapi::DirEntry>> entry(const std::string& path) override;
    Result<winapi::Listing> list(const std::string& folder, std::size_t limit) override;
    Status removeFile(const std::string& path) override;
    Status removeFolder(const std::string& path) override;
    Status writeFile(const std::string& path, std::string_view bytes) override;
};

}  // namespace raz::fakes
