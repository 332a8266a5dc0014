// The real FileWrites: CreateFileW (CREATE_NEW) and FlushFileBuffers for the temporary file,
// MoveFileExW with MOVEFILE_WRITE_THROUGH to put it in place.
#pragma once

#include "winapi/writes.hpp"

namespace raz::winapi::win32 {

class RealWrites final : public FileWrites {
  public:
    Status writeWhole(const std::string& path, std::string_view bytes, bool replace) override;
    Status clearReadOnly(const std::string& path) override;
    Result<bool> isReadOnly(const std::string& path) override;
    Status makeReadOnly(const std::string& path) override;
    Status removeFile(const std::string& path) override;
};

}  // namespace raz::winapi::win32
