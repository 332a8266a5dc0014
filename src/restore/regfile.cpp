#include "restore/regfile.hpp"

#include <optional>

#include "core/text.hpp"
#include "core/utf.hpp"

namespace raz::restore {
namespace {

using winapi::Root;

constexpr std::string_view kBlanks = " \t";

std::string_view trimBlanks(std::string_view s) {
    const auto b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

std::optional<Root> rootOf(std::string_view name) {
    if (equalsNoCase(name, "HKEY_LOCAL_MACHINE") || equalsNoCase(name, "HKLM"))
        return Root::LocalMachine;
    if (equalsNoCase(name, "HKEY_CURRENT_USER") || equalsNoCase(name, "HKCU"))
        return Root::CurrentUser;
    if (equalsNoCase(name, "HKEY_USERS") || equalsNoCase(name, "HKU")) return Root::Users;
    return std::nullopt;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1 to 8 hexadecimal digits, the whole text.
std::optional<std::uint32_t> hexNumber(std::string_view s) {
    if (s.empty() || s.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : s) {
        const int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        v = v << 4 | std::uint32_t(d);
    }
    return v;
}

// "aa,bb,..." with blanks allowed around each byte and one trailing comma.
std::optional<std::string> hexBytes(std::string_view s) {
    std::string out;
    s = trimBlanks(s);
    if (s.empty()) return out;
    if (s.back() == ',') s.remove_suffix(1);
    while (true) {
        const auto comma = s.find(',');
        const auto byte = trimBlanks(s.substr(0, comma));
        if (byte.empty() || byte.size() > 2) return std::nullopt;
        const auto v = hexNumber(byte);
        if (!v) return std::nullopt;
        out += static_cast<char>(*v);
        if (comma == std::string_view::npos) return out;
        s.remove_prefix(comma + 1);
    }
}

// A quoted text at the start of s (s[0] is the opening quote): "\\" and "\"" stand for the
// character after the backslash; any other backslash stays as written, as regedit reads it.
// Returns the text and moves s past the closing quote.
std::optional<std::string> quoted(std::string_view& s) {
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return out;
        }
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            out += s[++i];
            continue;
        }
        out += c;
    }
    return std::nullopt;
}

struct Reader {
    RegFile file;
    std::optional<RegFileKey> current;  // the last "[key]" line; empty before one or after "[-key]"
    std::size_t lineNo = 0;

    Error bad(std::string_view why) const {
        return fail("linha " + std::to_string(lineNo) + ": " + std::string(why));
    }

    Status keyLine(std::string_view line) {
        if (line.back() != ']') return bad("chave sem \"]\"");
        std::string_view inner = line.substr(1, line.size() - 2);
        RegFileKey key;
        if (!inner.empty() && inner.front() == '-') {
            key.remove = true;
            inner.remove_prefix(1);
        }
        while (!inner.empty() && inner.back() == '\\') inner.remove_suffix(1);
        const auto slash = inner.find('\\');
        const auto root = rootOf(inner.substr(0, slash));
        if (!root) return bad("raiz do registro não suportada");
        if (slash == std::string_view::npos || slash + 1 == inner.size())
            return bad("chave sem caminho");
        key.root = *root;
        key.path = std::string(inner.substr(slash + 1));
        file.keys.push_back(key);
        if (key.remove)
            current.reset();
        else
            current = std::move(key);
        return {};
    }

    Status valueLine(std::string_view line) {
        if (!current) return bad("valor fora de uma chave");
        RegFileValue v;
        v.root = current->root;
        v.key = current->path;
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else {
            auto name = quoted(line);
            if (!name) return bad("nome sem aspas de fechamento");
            v.name = std::move(*name);
        }
        line = trimBlanks(line);
        if (line.empty() || line.front() != '=') return bad("falta \"=\"");
        line = trimBlanks(line.substr(1));
        if (line == "-") {
            v.remove = true;
        } else if (!line.empty() && line.front() == '"') {
            auto text = quoted(line);
            if (!text) return bad("texto sem aspas de fechamento");
            if (!trimBlanks(line).empty()) return bad("algo depois do texto");
            v.type = winapi::kRegSz;
            v.data = toUtf16le(*text);
            v.data.append(2, '\0');
        } else if (line.starts_with("dword:")) {
            const auto n = hexNumber(line.substr(6));
            if (!n) return bad("dword inválido");
            v.type = winapi::kRegDword;
            for (int i = 0; i < 4; ++i) v.data += static_cast<char>((*n >> (8 * i)) & 0xFF);
        } else if (line.starts_with("hex:") || line.starts_with("hex(")) {
            std::string_view rest = line.substr(3);
            v.type = winapi::kRegBinary;
            if (rest.front() == '(') {
                const auto close = rest.find("):");
                const auto n = close == std::string_view::npos
                                   ? std::nullopt
                                   : hexNumber(rest.substr(1, close - 1));
                if (!n) return bad("tipo hex(N) inválido");
                v.type = *n;
                rest.remove_prefix(close + 1);
            }
            auto bytes = hexBytes(rest.substr(1));
            if (!bytes) return bad("bytes hex inválidos");
            v.data = std::move(*bytes);
        } else {
            return bad("valor não reconhecido");
        }
        file.values.push_back(std::move(v));
        return {};
    }
};

}  // namespace

bool RegFile::removesKeys() const {
    for (const auto& k : keys)
        if (k.remove) return true;
    return false;
}

Result<RegFile> readRegFile(std::string_view bytes) {
    if (bytes.size() > kMaxRegFileBytes) return fail("arquivo .reg grande demais");
    std::string text;
    if (bytes.starts_with("\xFF\xFE"))
        text = fromUtf16le(bytes.substr(2));
    else if (bytes.starts_with("\xEF\xBB\xBF"))
        text = std::string(bytes.substr(3));
    else
        text = std::string(bytes);

    Reader r;
    bool header = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        // One logical line: a value continues on the next line after a final backslash (hex
        // data does; no complete value of another kind ends with one).
        std::string logical;
        const std::size_t first = r.lineNo + 1;
        for (;;) {
            const auto nl = rest.find('\n');
            std::string_view line = rest.substr(0, nl);
            rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
            ++r.lineNo;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            logical += trimBlanks(line);
            const bool value = !logical.empty() && (logical[0] == '"' || logical[0] == '@');
            if (!value || logical.back() != '\\') break;
            logical.pop_back();
            if (rest.empty()) break;
        }
        const std::size_t last = r.lineNo;
        r.lineNo = first;
        std::string_view line = logical;
        Status s;
        if (line.empty() || line.front() == ';') {
            // blank or comment
        } else if (!header) {
            if (line != "Windows Registry Editor Version 5.00" && line != "REGEDIT4")
                return fail("não é um arquivo do Editor do Registro");
            header = true;
        } else if (line.front() == '[') {
            s = r.keyLine(line);
        } else if (line.front() == '"' || line.front() == '@') {
            s = r.valueLine(line);
        } else {
            s = r.bad("linha não reconhecida");
        }
        if (!s) return s.error();
        r.lineNo = last;
    }
    if (!header) return fail("não é um arquivo do Editor do Registro");
    return std::move(r.file);
}

}  // namespace raz::restore
