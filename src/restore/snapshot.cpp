#include "restore/snapshot.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "core/text.hpp"
#include "winapi/system.hpp"

namespace raz::restore {
namespace {

using winapi::Root;
using json = nlohmann::ordered_json;

std::optional<Root> rootNamed(std::string_view s) {
    if (s == "HKLM") return Root::LocalMachine;
    if (s == "HKCU") return Root::CurrentUser;
    if (s == "HKU") return Root::Users;
    return std::nullopt;
}

std::optional<std::string> bytesOf(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi << 4 | lo);
    }
    return out;
}

std::size_t depth(std::string_view path) {
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
}

// Registry names compare without case.
auto identity(Root root, std::string_view key, std::string_view name = {}) {
    return std::make_tuple(root, lowerText(key), lowerText(name));
}

// The key one level up ("" above the first level).
std::string parentKey(const std::string& path) {
    const auto slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

const char* rootName(Root r) {
    switch (r) {
        case Root::LocalMachine:
            return "HKLM";
        case Root::Users:
            return "HKU";
        case Root::CurrentUser:
            break;
    }
    return "HKCU";
}

Result<Snapshot> takeSnapshot(winapi::Registry& reg, const RegFile& file) {
    if (file.removesKeys()) return fail("o arquivo apaga uma chave inteira");
    Snapshot snap;
    std::set<std::tuple<Root, std::string, std::string>> seen;
    for (const auto& v : file.values) {
        // The first line that names a value sees it as it was; later ones see the same.
        if (!seen.insert(identity(v.root, v.key, v.name)).second) continue;
        snap.values.push_back({v.root, v.key, v.name, reg.query(v.root, v.key, v.name)});
    }
    std::set<std::tuple<Root, std::string, std::string>> missing;
    for (const auto& k : file.keys) {
        // From the key upwards, every level that does not exist yet would be created.
        for (std::string path = k.path; !path.empty();) {
            if (reg.keyInfo(k.root, path)) break;
            if (missing.insert(identity(k.root, path)).second)
                snap.created.push_back({k.root, path});
            path = parentKey(path);
        }
    }
    std::stable_sort(
        snap.created.begin(), snap.created.end(),
        [](const SavedKey& a, const SavedKey& b) { return depth(a.path) > depth(b.path); });
    return snap;
}

bool snapshotFits(const Snapshot& snapshot, const RegFile& file) {
    std::set<std::tuple<Root, std::string, std::string>> values, keys;
    for (const auto& v : file.values) values.insert(identity(v.root, v.key, v.name));
    for (const auto& k : file.keys) {
        if (k.remove) continue;
        for (std::string path = k.path; !path.empty();) {
            keys.insert(identity(k.root, path));
            path = parentKey(path);
        }
    }
    return std::all_of(snapshot.values.begin(), snapshot.values.end(),
                       [&](const SavedValue& v) {
                           return values.count(identity(v.root, v.key, v.name)) != 0;
                       }) &&
           std::all_of(snapshot.created.begin(), snapshot.created.end(), [&](const SavedKey& k) {
               return keys.count(identity(k.root, k.path)) != 0;
           });
}

Result<Restored> restoreSnapshot(winapi::Registry& reg, const Snapshot& snapshot) {
    Restored done;
    Status first;
    auto note = [&first](Status s, const std::string& what) {
        if (!s && first) first = fail(what + ": " + s.error().message);
        return bool(s);
    };
    for (const auto& v : snapshot.values) {
        const std::string what = v.name.empty() ? v.key + " (padrão)" : v.key + "\\" + v.name;
        const Status s = v.before ? reg.set(v.root, v.key, v.name, v.before->type, v.before->data)
                                  : reg.delValue(v.root, v.key, v.name);
        if (note(s, what)) ++done.values;
    }
    for (const auto& k : snapshot.created) {
        const auto info = reg.keyInfo(k.root, k.path);
        if (!info || info->values != 0 || info->subkeys != 0) continue;
        if (note(reg.delKey(k.root, k.path), k.path)) ++done.keysRemoved;
    }
    if (!first) return first.error();
    return done;
}

std::string snapshotJson(const Snapshot& snapshot) {
    json values = json::array();
    for (const auto& v : snapshot.values) {
        json o = {{"raiz", rootName(v.root)}, {"chave", v.key}, {"nome", v.name}};
        if (v.before) {
            o["tipo"] = v.before->type;
            o["dados"] = winapi::hexOf(v.before->data);
        } else {
            o["ausente"] = true;
        }
        values.push_back(std::move(o));
    }
    json created = json::array();
    for (const auto& k : snapshot.created)
        created.push_back({{"raiz", rootName(k.root)}, {"chave", k.path}});
    // A name that is not valid UTF-8 could not reach Windows as written either.
    return json{{"valores", std::move(values)}, {"criadas", std::move(created)}}.dump(
        -1, ' ', false, json::error_handler_t::replace);
}

std::optional<Snapshot> parseSnapshot(std::string_view text) {
    const json doc = json::parse(text, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    const auto values = doc.find("valores");
    const auto created = doc.find("criadas");
    if (values == doc.end() || !values->is_array() || created == doc.end() || !created->is_array())
        return std::nullopt;
    auto text_ = [](const json& o, const char* key) -> std::optional<std::string> {
        const auto it = o.find(key);
        if (it == o.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    Snapshot snap;
    for (const auto& o : *values) {
        if (!o.is_object()) return std::nullopt;
        const auto root = text_(o, "raiz"), key = text_(o, "chave"), name = text_(o, "nome");
        if (!root || !rootNamed(*root) || !key || !name) return std::nullopt;
        SavedValue v{*rootNamed(*root), *key, *name, std::nullopt};
        const auto absent = o.find("ausente");
        if (absent == o.end() || *absent != true) {
            const auto type = o.find("tipo");
            const auto data = text_(o, "dados");
            if (type == o.end() || !type->is_number_unsigned() || *type > 0xFFFFFFFFu || !data)
                return std::nullopt;
            auto bytes = bytesOf(*data);
            if (!bytes) return std::nullopt;
            v.before = winapi::RegValue{type->get<std::uint32_t>(), std::move(*bytes)};
        }
        snap.values.push_back(std::move(v));
    }
    for (const auto& o : *created) {
        if (!o.is_object()) return std::nullopt;
        const auto root = text_(o, "raiz"), key = text_(o, "chave");
        if (!root || !rootNamed(*root) || !key) return std::nullopt;
        snap.created.push_back({*rootNamed(*root), *key});
    }
    return snap;
}

}  // namespace raz::restore
