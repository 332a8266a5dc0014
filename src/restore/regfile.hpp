// Registry files in the Registry Editor's format ("Windows Registry Editor Version 5.00", or
// "REGEDIT4"), as reg.exe imports them: UTF-16LE with a byte-order mark or plain text, "[key]"
// and "[-key]" lines, and "name"=value lines under them. The reader learns what a file would
// change before it is imported. A file is outside input: it is bounded before it is read, and
// anything the reader does not understand fails the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "winapi/registry.hpp"

namespace raz::restore {

inline constexpr std::size_t kMaxRegFileBytes = 1u << 20;

struct RegFileKey {
    winapi::Root root = winapi::Root::CurrentUser;
    std::string path;     // below the root, without a trailing backslash
    bool remove = false;  // "[-key]": the key and everything under it is deleted
};

struct RegFileValue {
    winapi::Root root = winapi::Root::CurrentUser;
    std::string key;      // the path of the "[key]" above it
    std::string name;     // empty for the default value ("@")
    bool remove = false;  // "name"=-
    std::uint32_t type = 0;
    std::string data;  // the bytes the import writes (a string with its terminating zero unit)
};

struct RegFile {
    std::vector<RegFileKey> keys;  // every key line, in the file's order
    std::vector<RegFileValue> values;
    bool removesKeys() const;
};

// The whole file, or why it cannot be read ("linha N: ..." for a line it does not understand).
// Roots: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and HKEY_USERS (or HKLM, HKCU, HKU).
Result<RegFile> readRegFile(std::string_view bytes);

}  // namespace raz::restore
