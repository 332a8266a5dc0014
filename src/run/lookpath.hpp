// Where a program is found before it is started.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace raz::run {

// A name with a folder (or drive) is used as given; a bare name is looked up in the absolute
// folders of the search path (pathVar, ";"-separated, quotes allowed), with the extensions of
// pathExt tried when it has none. The program's own folder and the current folder are never
// searched: a planted "cmd.exe" beside the program must not run elevated.
std::optional<std::string> lookPath(std::string_view program, std::string_view pathVar,
                                    std::string_view pathExt,
                                    const std::function<bool(const std::string&)>& isFile);

}  // namespace raz::run
