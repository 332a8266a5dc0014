#include "actions/markers.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace raz::actions {

std::string rfc3339Local(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm lt{};
#ifdef _WIN32
    if (localtime_s(&lt, &t) != 0) return {};
#else
    if (!localtime_r(&t, &lt)) return {};
#endif
    // The zone offset is the local calendar reading taken as if it were UTC, minus the
    // instant: no time-zone database needed, and daylight saving comes out right.
    using namespace std::chrono;
    const year_month_day ymd{year{lt.tm_year + 1900}, month{unsigned(lt.tm_mon + 1)},
                             day{unsigned(lt.tm_mday)}};
    const std::int64_t localAsUtc = sys_days{ymd}.time_since_epoch().count() * 86400LL +
                                    lt.tm_hour * 3600LL + lt.tm_min * 60LL + lt.tm_sec;
    const std::int64_t offset = localAsUtc - unixSeconds;
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", lt.tm_year + 1900,
                          lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
    std::string out(buf, n);
    if (offset == 0) return out + "Z";
    const std::int64_t a = offset < 0 ? -offset : offset;
    n = std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset < 0 ? '-' : '+', int(a / 3600),
                      int(a % 3600 / 60));
    return out.append(buf, n);
}

std::string markerName(std::string_view name) {
    return "m_" + std::string(name);
}

void setMarker(const appdata::AppData& folder, std::string_view name, bool on,
               std::int64_t nowUnix) {
    // A marker that cannot be written or removed leaves the status as the PC shows it.
    if (on)
        (void)folder.write(markerName(name), rfc3339Local(nowUnix));
    else
        (void)folder.remove(markerName(name));
}

bool hasMarker(const appdata::AppData& folder, std::string_view name) {
    return folder.has(markerName(name));
}

}  // namespace raz::actions
