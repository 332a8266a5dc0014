// Markers: files "m_<name>" in the app data folder that record a tweak which leaves no
// readable trace of its own, so that "desfazer" undoes it only where it was applied.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "appdata/appdata.hpp"

namespace raz::actions {

// The local time of a Unix instant as RFC 3339 with the zone offset
// (2025-03-01T10:20:30-03:00; "Z" when the offset is zero).
std::string rfc3339Local(std::int64_t unixSeconds);

// "m_<name>"
std::string markerName(std::string_view name);
// On: writes the setting time (no line end); off: deletes the file. Failures are ignored.
void setMarker(const appdata::AppData& folder, std::string_view name, bool on,
               std::int64_t nowUnix);
bool hasMarker(const appdata::AppData& folder, std::string_view name);

}  // namespace raz::actions
