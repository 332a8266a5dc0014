#pragma once

#include "winapi/registry.hpp"
#include "winapi/win32/win32.hpp"

namespace raz::winapi::win32 {

HKEY rootKey(Root root);
// regOpen: RegOpenKeyExW with the access plus KEY_WOW64_64KEY. An empty path opens the
// root itself.
Result<Key> regOpen(Root root, std::string_view path, REGSAM access);
// regCreate: every missing level is created.
Result<Key> regCreate(Root root, std::string_view path);

class RealRegistry final : public Registry {
  public:
    std::optional<RegValue> query(Root root, std::string_view path, std::string_view name) override;
    std::map<std::string, std::string> values(Root root, std::string_view path) override;
    Status set(Root root, std::string_view path, std::string_view name, std::uint32_t type,
               std::string_view data) override;
    Status delValue(Root root, std::string_view path, std::string_view name) override;
    Status delKey(Root root, std::string_view path) override;
    std::optional<KeyInfo> keyInfo(Root root, std::string_view path) override;
};

}  // namespace raz::winapi::win32
