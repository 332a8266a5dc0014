#pragma once

#include "winapi/registry.hpp"
#include "winapi/win32/win32.hpp"

namespace raz::winapi::win32 {

// An open registry key, closed on every path.
class Key {
  public:
    Key() = default;
    explicit Key(HKEY k) : k_(k) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    Key(Key&& o) noexcept : k_(o.k_) { o.k_ = nullptr; }
    Key& operator=(Key&& o) noexcept {
        if (this != &o) {
            close();
            k_ = o.k_;
            o.k_ = nullptr;
        }
        return *this;
    }
    ~Key() { close(); }
    HKEY get() const { return k_; }

  private:
    void close() {
        if (k_) RegCloseKey(k_);
        k_ = nullptr;
    }
    HKEY k_ = nullptr;
};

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
};

}  // namespace raz::winapi::win32
