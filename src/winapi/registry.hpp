// Registry access, always in the 64-bit view. Reads never fail (not found gives an empty
// answer); writes and deletes report the system's message for the Windows error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"
#include "winapi/text.hpp"

namespace raz::winapi {

enum class Root { CurrentUser, LocalMachine, Users };

inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

// What regValues enumerates: at most kEnumMaxValues indices, with a name buffer of
// kEnumNameUnits UTF-16 units (terminator included) and a data buffer of kEnumDataBytes.
// The first value that does not fit ends the enumeration.
inline constexpr std::size_t kEnumMaxValues = 1000;
inline constexpr std::size_t kEnumNameUnits = 512;
inline constexpr std::size_t kEnumDataBytes = 8192;

struct RegValue {
    std::uint32_t type = 0;
    std::string data;  // raw bytes
};

// How many values (the default value included, when set) and subkeys a key has.
struct KeyInfo {
    std::size_t values = 0;
    std::size_t subkeys = 0;
    bool operator==(const KeyInfo&) const = default;
};

// The primitive operations, implemented over advapi32 (win32/) and in memory (tests).
class Registry {
  public:
    virtual ~Registry() = default;
    // regQuery: type and raw bytes, or nullopt when anything goes wrong.
    virtual std::optional<RegValue> query(Root root, std::string_view path,
                                          std::string_view name) = 0;
    // regValues: name -> text of the REG_SZ and REG_EXPAND_SZ values (unexpanded).
    virtual std::map<std::string, std::string> values(Root root, std::string_view path) = 0;
    // regSet: creates every missing key of the path.
    virtual Status set(Root root, std::string_view path, std::string_view name, std::uint32_t type,
                       std::string_view data) = 0;
    virtual Status delValue(Root root, std::string_view path, std::string_view name) = 0;
    virtual Status delKey(Root root, std::string_view path) = 0;
    // regKeyInfo: nullopt when the key cannot be opened (absent or refused). A registry that
    // cannot tell says nullopt, and callers then leave every key as it is.
    virtual std::optional<KeyInfo> keyInfo(Root, std::string_view) { return std::nullopt; }
};

// Typed reads on top of query.
std::optional<std::uint32_t> regDword(Registry& reg, Root root, std::string_view path,
                                      std::string_view name);
std::optional<std::string> regString(Registry& reg, Root root, std::string_view path,
                                     std::string_view name);
std::optional<std::string> regBinary(Registry& reg, Root root, std::string_view path,
                                     std::string_view name);

// Writes a REG_SZ with its terminating zero unit.
Status regSetString(Registry& reg, Root root, std::string_view path, std::string_view name,
                    std::string_view text);
Status regSetDword(Registry& reg, Root root, std::string_view path, std::string_view name,
                   std::uint32_t value);

// True when a value of that name and data size fits regValues' buffers.
bool fitsEnumeration(std::string_view name, std::size_t dataBytes);

// The part before the last backslash and the part after it.
std::pair<std::string, std::string> splitKey(std::string_view path);

}  // namespace raz::winapi
