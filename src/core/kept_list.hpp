// A list of records kept in one file of the app data folder, {"<key>": [...]}, oldest first:
// bounded in bytes and in count when read back (a list beyond either, or with one record that
// does not read, is taken as none), and the first record always kept when a new one pushes the
// list over its count (the "antes" of every comparison).
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace raz {

template <class T, class ToJson>
std::string keptListText(std::string_view key, const std::vector<T>& kept, ToJson toJson) {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const auto& k : kept) items.push_back(toJson(k));
    nlohmann::ordered_json whole = nlohmann::ordered_json::object();
    whole[std::string(key)] = std::move(items);
    return whole.dump();
}

template <class T, class ParseOne>
std::vector<T> parseKeptList(std::string_view text, std::string_view key, std::size_t maxBytes,
                             std::size_t maxKept, ParseOne parseOne) {
    if (text.size() > maxBytes) return {};
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return {};
    const auto items = j.find(key);
    if (items == j.end() || !items->is_array() || items->size() > maxKept) return {};
    std::vector<T> out;
    for (const auto& item : *items) {
        auto k = parseOne(item);
        if (!k) return {};
        out.push_back(std::move(*k));
    }
    return out;
}

template <class T>
std::vector<T> withNewKept(std::vector<T> kept, T item, std::size_t maxKept) {
    kept.push_back(std::move(item));
    while (kept.size() > maxKept && kept.size() > 1) kept.erase(kept.begin() + 1);
    return kept;
}

}  // namespace raz
