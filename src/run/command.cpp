#include "run/command.hpp"

#include <array>
#include <cctype>

#include "core/paths.hpp"
#include "core/utf.hpp"

namespace raz::run {
namespace {

// The characters that code page 850 (the OEM code page of Western European and Brazilian
// Windows, in which console tools write) assigns to the bytes 0x80 to 0xFF.
constexpr char16_t kCp850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  //
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  //
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  //
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  //
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  //
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  //
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  //
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// The same table already in UTF-8, so that decoding is one copy per byte.
struct Utf8Char {
    char bytes[3];
    unsigned char size;
};
constexpr std::array<Utf8Char, 128> kCp850Utf8 = [] {
    std::array<Utf8Char, 128> t{};
    for (int i = 0; i < 128; ++i) {
        const char16_t c = kCp850[i];
        if (c < 0x800) {
            t[i] = {{char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F)), 0}, 2};
        } else {
            t[i] = {
                {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))},
                3};
        }
    }
    return t;
}();

constexpr std::string_view kNoise[] = {
    "pressione",
    "press any",
    "pedindo permissao",
    "active code page",
    "página de código ativa",
    "pagina de codigo",
};

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One UTF-8 sequence at s[i]: its code point and length, or length 0 when it is not valid.
std::pair<char32_t, std::size_t> codePointAt(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > s.size() || !isValidUtf8(s.substr(i, len))) return {0, 0};
    char32_t cp = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return {cp, len};
}

bool isSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

char32_t lowerRune(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x130) return 'i';
    if (c == 0x178) return 0xFF;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return c | 1;
    if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) return c | 1;
    if (c == 0x212A) return 'k';
    if (c == 0x212B) return 0xE5;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
    return c;
}

void appendLower(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
            ++i;
            continue;
        }
        auto [cp, len] = codePointAt(text, i);
        if (len == 0) {
            out += text[i++];
            continue;
        }
        appendUtf8(out, lowerRune(cp));
        i += len;
    }
}

}  // namespace

Command hidden(std::string program, std::vector<std::string> args,
               std::chrono::milliseconds limit) {
    return Command{std::move(program), std::move(args), {}, limit};
}

Command cmdLine(std::string_view text, std::chrono::milliseconds limit) {
    Command c{"cmd.exe", {}, {}, limit};
    c.commandLine = "cmd.exe /d /s /c \"chcp 65001 >nul & ";
    c.commandLine += text;
    c.commandLine += '"';
    return c;
}

Command psCmd(std::string_view script, std::chrono::milliseconds limit) {
    return hidden("powershell.exe",
                  {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand",
                   encodeScript(script)},
                  limit);
}

Command psFile(std::string_view scriptDir, std::string_view name, std::chrono::milliseconds limit) {
    return hidden("powershell.exe",
                  {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File",
                   joinPath(scriptDir, name)},
                  limit);
}

std::string runPS(Runner& runner, std::string_view script, std::chrono::milliseconds limit) {
    const std::string out = runner.outputOf(psCmd(script, limit));
    std::string_view text = trimSpace(out);
    if (text.size() > 2 && text.starts_with("\xEF\xBB\xBF")) text = trimSpace(text.substr(3));
    return std::string(text);
}

std::string decode(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.resize(bytes.size() * 3);
    char* o = out.data();
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            *o++ = static_cast<char>(b);
        } else {
            const auto& u = kCp850Utf8[b - 0x80];
            o[0] = u.bytes[0];
            o[1] = u.bytes[1];
            o[2] = u.bytes[2];
            o += u.size;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

bool isNoise(std::string_view line) {
    const std::string_view trimmed = trimSpace(line);
    if (trimmed.empty()) return true;
    // Every output line passes here: one buffer per thread spares an allocation per line.
    thread_local std::string text;
    text.clear();
    appendLower(text, trimmed);
    for (auto phrase : kNoise)
        if (text.find(phrase) != std::string::npos) return true;
    return false;
}

std::string nomeArq(std::string_view path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    const auto pos = path.find_last_of("\\/");
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

void emitOutputLine(std::string_view raw, const Emitter& emit) {
    // Most lines are already valid UTF-8: they are filtered without a copy.
    std::string decoded;
    std::string_view text = raw;
    if (!isValidUtf8(raw)) text = decoded = decode(raw);
    if (isNoise(text)) return;
    emit("out", trimSpace(text));
}

namespace {
std::string codeText(std::optional<std::uint32_t> code) {
    return code ? std::to_string(*code) : std::string("-1");
}
// A limit as the user reads it: "15 min", "30 s", "1500 ms".
std::string spanText(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms >= 60'000 && ms % 60'000 == 0) return std::to_string(ms / 60'000) + " min";
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}
}  // namespace

Error exitCodeError(std::optional<std::uint32_t> code) {
    return Error{"terminou com código " + codeText(code)};
}

Error exitStatusError(std::optional<std::uint32_t> code) {
    return Error{"exit status " + codeText(code)};
}

Error timeoutError(std::string_view program, std::chrono::milliseconds limit) {
    return Error{nomeArq(program) + " não terminou em " + spanText(limit) + " e foi encerrado"};
}

std::string_view trimSpace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto [cp, len] = codePointAt(text, begin);
        if (len == 0 || !isSpace(cp)) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // The last sequence starts at most three continuation bytes back.
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        auto [cp, len] = codePointAt(text, start);
        if (len == 0 || start + len != end || !isSpace(cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string lowerText(std::string_view text) {
    std::string out;
    appendLower(out, text);
    return out;
}

std::string encodeScript(std::string_view script) {
    const std::u16string units = toUtf16(script);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16 |
                                std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64[n >> 18];
        out += kBase64[(n >> 12) & 63];
        out += kBase64[(n >> 6) & 63];
        out += kBase64[n & 63];
    }
    if (i < bytes.size()) {
        std::uint32_t n = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kBase64[n >> 18];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> decodeScript(std::string_view encoded) {
    while (!encoded.empty() && encoded.back() == '=') encoded.remove_suffix(1);
    std::string bytes;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : encoded) {
        const auto pos = kBase64.find(c);
        if (pos == std::string_view::npos) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(pos);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    if (bytes.size() % 2) return std::nullopt;
    std::u16string units;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       static_cast<unsigned char>(bytes[i + 1]) << 8);
    return toUtf8(units);
}

std::optional<std::string> lookPath(std::string_view program, std::string_view pathVar,
                                    std::string_view pathExt,
                                    const std::function<bool(const std::string&)>& isFile) {
    if (program.empty()) return std::nullopt;
    if (program.find_first_of("\\/:") != std::string_view::npos) return std::string(program);
    auto split = [](std::string_view list) {
        std::vector<std::string> items;
        while (!list.empty()) {
            const auto pos = list.find(';');
            std::string item(list.substr(0, pos));
            std::erase(item, '"');
            if (!item.empty()) items.push_back(std::move(item));
            if (pos == std::string_view::npos) break;
            list.remove_prefix(pos + 1);
        }
        return items;
    };
    std::vector<std::string> exts{""};
    if (program.find('.') == std::string_view::npos) {
        exts = split(pathExt.empty() ? ".com;.exe;.bat;.cmd" : pathExt);
    }
    for (const auto& dir : split(pathVar)) {
        const bool absolute =
            (dir.size() >= 3 && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':' &&
             (dir[2] == '\\' || dir[2] == '/')) ||
            dir.starts_with("\\\\");
        if (!absolute) continue;
        for (const auto& ext : exts) {
            std::string candidate = joinPath(dir, std::string(program) + ext);
            if (isFile(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace raz::run
