#include "server/json.hpp"

namespace raz::server {
namespace {

// Escapes the characters that must never reach a page unescaped. They can only occur
// inside strings of the encoded text, where \uXXXX is their valid form.
std::string escapeForPage(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '>') {
            out += "\\u003e";
        } else if (c == '&') {
            out += "\\u0026";
        } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

template <class J>
std::string encode(const J& value) {
    // Invalid UTF-8 in a string becomes U+FFFD instead of failing the reply.
    return escapeForPage(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

template <class J>
void write(Response& res, const J& value) {
    res.setHeader("Content-Type", "application/json; charset=utf-8");
    res.setHeader("Cache-Control", "no-store");
    res.body = encode(value);
    res.body += '\n';
}

}  // namespace

std::string jsonText(const json& value) {
    return encode(value);
}
std::string jsonText(const ordered_json& value) {
    return encode(value);
}
void writeJSON(Response& res, const json& value) {
    write(res, value);
}
void writeJSON(Response& res, const ordered_json& value) {
    write(res, value);
}

}  // namespace raz::server
