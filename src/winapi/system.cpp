#include "winapi/system.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "winapi/environment.hpp"

namespace raz::winapi {

std::string hexOf(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0f];
    }
    return out;
}

Status openWebAddress(System& sys, std::string_view url) {
    constexpr std::size_t kMaxAddress = 2048;
    const bool https = url.size() > 8 && url.size() <= kMaxAddress &&
                       equalsNoCase(url.substr(0, 8), "https://") &&
                       std::all_of(url.begin(), url.end(), [](char c) {
                           const auto u = static_cast<unsigned char>(c);
                           return u > 0x20 && u < 0x7f && c != '"';
                       });
    if (!https) return fail("Endereço recusado: só endereços https são abertos.");
    if (auto r = sys.openAsDesktopUser(std::string(url)); !r)
        return fail("Não foi possível abrir o navegador. Copie o endereço: " + std::string(url));
    return {};
}

std::optional<std::string> systemDrive(System& sys) {
    const std::string windows = sys.windowsDir();
    if (windows.size() < 3 || (windows[2] != '\\' && windows[2] != '/')) return std::nullopt;
    return driveOf(std::string_view(windows).substr(0, 2));
}

std::string randHex(System& sys, std::size_t n) {
    return hexOf(sys.randomBytes(n));
}

std::int64_t bootTime(Clock& clock, System& sys) {
    const std::int64_t bootMs =
        clock.nowUnixMs() - static_cast<std::int64_t>(sys.tickCount64() & 0x7fffffffffffffffull);
    return bootMs >= 0 ? bootMs / 1000 : -((-bootMs + 999) / 1000);
}

}  // namespace raz::winapi
