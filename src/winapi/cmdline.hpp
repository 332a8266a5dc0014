// Windows command-line quoting: the inverse of how programs split their command line
// (CommandLineToArgvW and the C runtime).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace raz::winapi {

// Quotes one argument when it is empty or holds a space, tab or quote; backslashes before
// a quote (or before the closing quote) are doubled.
std::string quoteArg(std::string_view arg);

// The program's path and the arguments, each quoted, separated by single spaces.
std::string joinCommandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace raz::winapi
