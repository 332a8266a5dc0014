// JSON replies: compact, one line feed, "<", ">", "&", U+2028 and U+2029 escaped.
// Dictionaries (json) keep their keys in byte order; records (ordered_json) keep the
// order in which their fields were declared.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "server/http.hpp"

namespace raz::server {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

std::string jsonText(const json& value);
std::string jsonText(const ordered_json& value);

void writeJSON(Response& res, const json& value);
void writeJSON(Response& res, const ordered_json& value);

}  // namespace raz::server
