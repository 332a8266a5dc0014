#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "winapi/registry.hpp"

namespace raz::fakes {

// An in-memory registry: key and value names compared without case, values typed, the
// WOW6432Node path an ordinary key, and chosen keys refusing access.
class FakeRegistry final : public winapi::Registry {
public:
    std::optional<winapi::RegValue> query(winapi::Root root, std::string_view path,
                                          std::string_view name) override;
    std::map<std::string, std::string> values(winapi::Root root, std::string_view path) override;
    Status set(winapi::Root root, std::string_view path, std::string_view name, std::uint32_t type,
               std::string_view data) override;
    Status delValue(winapi::Root root, std::string_view path, std::string_view name) override;
    Status delKey(winapi::Root root, std::string_view path) override;

    // Test helpers.
    void setString(winapi::Root root, std::string_view path, std::string_view name,
                   std::string_view text);
    void setDword(winapi::Root root, std::string_view path, std::string_view name,
                  std::uint32_t value);
    // Every operation on this key (and below it) fails with "Acesso negado".
    void refuse(winapi::Root root, std::string_view path);
    bool keyExists(winapi::Root root, std::string_view path) const;

private:
    struct Key {
        std::map<std::string, std::pair<std::string, winapi::RegValue>> values;  // lower -> (name, value)
    };
    static std::string norm(winapi::Root root, std::string_view path);
    bool refused(const std::string& key) const;
    std::map<std::string, Key> keys_;  // normalised full path -> key
    std::set<std::string> refused_;
    mutable std::mutex mu_;
};

}  // namespace raz::fakes
