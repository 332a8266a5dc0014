/*
 * Keeps a registry in one flat map, from the normalised full path of a key to its values, so
 * parent and child keys are told apart by path prefix alone. The registry calls turn away text
 * with a NUL, take mu_, normalise the path and test it against the refused or read-only sets
 * before they touch the map. The test helpers work on that same state.
 */
#include "fakes/fake_registry.hpp"

#include "core/text.hpp"
#include "core/utf.hpp"

namespace raz::fakes {
namespace {

Error accessDenied() {
    return Error{"Acesso negado"};
}

}  // namespace

// CurrentUser with "Software\\App\\" becomes "hkcu\\software\\app", and an empty path becomes
// plain "hkcu". Dropping trailing backslashes makes both spellings of a path one map key and lets
// callers append a single "\\" to find what lies below.
std::string FakeRegistry::norm(winapi::Root root, std::string_view path) {
    std::string prefix = root == winapi::Root::CurrentUser    ? "hkcu"
                         : root == winapi::Root::LocalMachine ? "hklm"
                                                              : "hku";
    std::string p = lowerText(path);
    while (!p.empty() && p.back() == '\\') p.pop_back();
    return p.empty() ? prefix : prefix + "\\" + p;
}

// The appended backslash keeps the match on whole path elements: refusing "hkcu\\app" covers
// "hkcu\\app\\x" but not "hkcu\\apple". Expects a normalised key, with mu_ held by the caller.
bool FakeRegistry::refused(const std::string& key) const {
    for (const auto& r : refused_)
        if (key == r || key.starts_with(r + "\\")) return true;
    return false;
}

bool FakeRegistry::unchangeable(const std::string& key) const {
    if (refused(key)) return true;
    for (const auto& r : readOnly_)
        if (key == r || key.starts_with(r + "\\")) return true;
    return false;
}

std::optional<winapi::RegValue> FakeRegistry::query(winapi::Root root, std::string_view path,
                                                    std::string_view name) {
    if (winapi::hasNul(path) || winapi::hasNul(name)) return std::nullopt;
    std::lock_guard<std::mutex> hold(mu_);
    const auto k = norm(root, path);
    // A refused key reads like a missing one, since both give nullopt.
    if (refused(k)) return std::nullopt;
    auto it = keys_.find(k);
    if (it == keys_.end()) return std::nullopt;
    auto v = it->second.values.find(lowerText(name));
    if (v == it->second.values.end()) return std::nullopt;
    return v->second.value;
}

std::map<std::string, std::string> FakeRegistry::values(winapi::Root root, std::string_view path) {
    std::map<std::string, std::string> out;
    if (winapi::hasNul(path)) return out;
    std::lock_guard<std::mutex> hold(mu_);
    const auto k = norm(root, path);
    if (refused(k)) return out;
    auto it = keys_.find(k);
    if (it == keys_.end()) return out;
    std::size_t index = 0;
    for (const auto& [_, v] : it->second.values) {
        // Values that are not strings count towards the limit too, as the index moves on before
        // the type is tested.
        if (index++ == winapi::kEnumMaxValues) break;
        // One value that does not fit ends the listing, so those sorted after it are left out as
        // well.
        if (!winapi::fitsEnumeration(v.name, v.value.data.size())) break;
        if (v.value.type == winapi::kRegSz || v.value.type == winapi::kRegExpandSz)
            out[v.name] = fromUtf16leUntilZero(v.value.data);
    }
    return out;
}

Status FakeRegistry::set(winapi::Root root, std::string_view path, std::string_view name,
                         std::uint32_t type, std::string_view data) {
    if (winapi::hasNul(path) || winapi::hasNul(name)) return winapi::nulTextError();
    std::lock_guard<std::mutex> hold(mu_);
    const auto k = norm(root, path);
    // Tested before the loop below, so a refused write leaves no new levels behind.
    if (unchangeable(k)) return accessDenied();
    // Every missing level is created.
    for (std::size_t pos = k.find('\\'); pos != std::string::npos; pos = k.find('\\', pos + 1))
        keys_[k.substr(0, pos)];
    auto& slot = keys_[k].values[lowerText(name)];
    // Writing "Path" and then "PATH" keeps the name "Path" and replaces type and data; after
    // delValue the next spelling is taken.
    if (slot.name.empty()) slot.name = std::string(name);
    slot.value = winapi::RegValue{type, std::string(data)};
    return {};
}

Status FakeRegistry::delValue(winapi::Root root, std::string_view path, std::string_view name) {
    if (winapi::hasNul(path) || winapi::hasNul(name)) return winapi::nulTextError();
    std::lock_guard<std::mutex> hold(mu_);
    const auto k = norm(root, path);
    if (unchangeable(k)) return accessDenied();
    auto it = keys_.find(k);
    // A missing key or value counts as success, and a key left without values stays.
    if (it != keys_.end()) it->second.values.erase(lowerText(name));
    return {};
}

Status FakeRegistry::delKey(winapi::Root root, std::string_view path) {
    if (winapi::hasNul(path)) return winapi::nulTextError();
    std::lock_guard<std::mutex> hold(mu_);
    const auto k = norm(root, path);
    if (k == norm(root, "")) return accessDenied();  // a root key cannot be deleted
    if (unchangeable(k)) return accessDenied();
    // Comes after the permission test, so a missing key below a refused one gives an error, not
    // success.
    if (keys_.find(k) == keys_.end()) return {};
    for (const auto& [other, _] : keys_)
        if (other.starts_with(k + "\\")) return accessDenied();  // Windows refuses subkeys
    keys_.erase(k);
    return {};
}

std::optional<winapi::KeyInfo> FakeRegistry::keyInfo(winapi::Root root, std::string_view path) {
    if (winapi::hasNul(path)) return std::nullopt;
    std::lock_guard<std::mutex> hold(mu_);
    const auto k = norm(root, path);
    if (refused(k)) return std::nullopt;
    auto it = keys_.find(k);
    if (it == keys_.end()) return std::nullopt;
    winapi::KeyInfo info{it->second.values.size(), 0};
    // Direct children only: a deeper key was made with every level above it.
    const std::string below = k + "\\";
    // The sorted map puts the keys with this prefix side by side. Below "hkcu\\a\\", the key
    // "hkcu\\a\\b" counts, while "hkcu\\a\\b\\c" has a further backslash and is skipped.
    for (auto c = keys_.lower_bound(below); c != keys_.end() && c->first.starts_with(below); ++c)
        if (c->first.find('\\', below.size()) == std::string::npos) ++info.subkeys;
    return info;
}

void FakeRegistry::setString(winapi::Root root, std::string_view path, std::string_view name,
                             std::string_view text) {
    (void)winapi::regSetString(*this, root, path, name, text);
}

void FakeRegistry::setDword(winapi::Root root, std::string_view path, std::string_view name,
                            std::uint32_t value) {
    (void)winapi::regSetDword(*this, root, path, name, value);
}

void FakeRegistry::refuse(winapi::Root root, std::string_view path) {
    std::lock_guard<std::mutex> hold(mu_);
    refused_.insert(norm(root, path));
}

void FakeRegistry::readOnly(winapi::Root root, std::string_view path) {
    std::lock_guard<std::mutex> hold(mu_);
    readOnly_.insert(norm(root, path));
}

// Ignores refusals, so a test can check what is stored under a refused key.
bool FakeRegistry::keyExists(winapi::Root root, std::string_view path) const {
    std::lock_guard<std::mutex> hold(mu_);
    return keys_.count(norm(root, path)) != 0;
}

}  // namespace raz::fakes
