// An in-memory registry for the unit tests of everything that reads or writes values.
//
// It behaves as the real one does in the cases the program meets (the same behaviour table
// runs against both, see registry_cases.hpp): key and value names compared without regard to
// ASCII case (a value keeps the spelling it was first written with), typed raw values,
// WOW6432Node an ordinary key (no redirection: the program always works in the 64-bit view),
// regValues' buffer limits, texts with a NUL character refused, and chosen keys refusing
// access ("refuse"), so callers' "access denied" paths can be tested.
//
// Values are enumerated in the order of their lower-case names, as Wine's registry does;
// tests that depend on the order use names whose sorted and written orders agree.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "winapi/registry.hpp"

namespace raz::fakes {

class FakeRegistry final : public winapi::Registry {
  public:
    std::optional<winapi::RegValue> query(winapi::Root root, std::string_view path,
                                          std::string_view name) override;
    std::map<std::string, std::string> values(winapi::Root root, std::string_view path) override;
    Status set(winapi::Root root, std::string_view path, std::string_view name, std::uint32_t type,
               std::string_view data) override;
    Status delValue(winapi::Root root, std::string_view path, std::string_view name) override;
    Status delKey(winapi::Root root, std::string_view path) override;
    std::optional<winapi::KeyInfo> keyInfo(winapi::Root root, std::string_view path) override;

    // Test helpers.
    void setString(winapi::Root root, std::string_view path, std::string_view name,
                   std::string_view text);
    void setDword(winapi::Root root, std::string_view path, std::string_view name,
                  std::uint32_t value);
    // Every operation on this key (and below it) is refused: reads find nothing, writes and
    // deletes fail with "Acesso negado".
    void refuse(winapi::Root root, std::string_view path);
    // This key (and below it) can be read, but writes and deletes fail with "Acesso negado"
    // (a key whose permissions allow reading only).
    void readOnly(winapi::Root root, std::string_view path);
    bool keyExists(winapi::Root root, std::string_view path) const;

  private:
    struct Value {
        std::string name;  // as first written
        winapi::RegValue value;
    };
    struct Key {
        std::map<std::string, Value> values;  // by lower-case name
    };
    static std::string norm(winapi::Root root, std::string_view path);
    bool refused(const std::string& key) const;
    bool unchangeable(const std::string& key) const;
    std::map<std::string, Key> keys_;  // normalised full path -> key
    std::set<std::string> refused_;
    std::set<std::string> readOnly_;
    mutable std::mutex mu_;
};

}  // namespace raz::fakes
