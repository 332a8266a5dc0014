// The Registry Editor file reader on arbitrary bytes: it never fails other than with an error,
// and whatever it reads, written back out in the same format (every value as hex(N)), reads
// again as the same keys and values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "restore/regfile.hpp"

namespace {

using raz::restore::RegFile;

const char* rootName(raz::winapi::Root r) {
    switch (r) {
        case raz::winapi::Root::LocalMachine:
            return "HKEY_LOCAL_MACHINE";
        case raz::winapi::Root::Users:
            return "HKEY_USERS";
        case raz::winapi::Root::CurrentUser:
            break;
    }
    return "HKEY_CURRENT_USER";
}

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

std::string written(const RegFile& f) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "Windows Registry Editor Version 5.00\r\n";
    std::size_t v = 0;
    for (const auto& k : f.keys) {
        out +=
            std::string("[") + (k.remove ? "-" : "") + rootName(k.root) + "\\" + k.path + "]\r\n";
        for (; v < f.values.size() && !k.remove && f.values[v].root == k.root &&
               f.values[v].key == k.path;
             ++v) {
            const auto& x = f.values[v];
            out += x.name.empty() ? std::string("@") : quote(x.name);
            if (x.remove) {
                out += "=-\r\n";
                continue;
            }
            char type[16];
            std::snprintf(type, sizeof type, "=hex(%x):", x.type);
            out += type;
            for (std::size_t i = 0; i < x.data.size(); ++i) {
                const auto b = static_cast<unsigned char>(x.data[i]);
                out += digits[b >> 4];
                out += digits[b & 15];
                if (i + 1 < x.data.size()) out += i % 16 == 15 ? ",\\\r\n  " : ",";
            }
            out += "\r\n";
        }
    }
    return out;
}

bool same(const RegFile& a, const RegFile& b) {
    if (a.keys.size() != b.keys.size() || a.values.size() != b.values.size()) return false;
    for (std::size_t i = 0; i < a.keys.size(); ++i)
        if (a.keys[i].root != b.keys[i].root || a.keys[i].path != b.keys[i].path ||
            a.keys[i].remove != b.keys[i].remove)
            return false;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        const auto &x = a.values[i], &y = b.values[i];
        if (x.root != y.root || x.key != y.key || x.name != y.name || x.remove != y.remove ||
            x.type != y.type || x.data != y.data)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    auto first = raz::restore::readRegFile(in);
    if (!first) {
        if (first.error().message.empty()) std::abort();
        return 0;
    }
    auto second = raz::restore::readRegFile(written(*first));
    if (!second || !same(*first, *second)) std::abort();
    return 0;
}
