// Windows paths as discovery builds them, and wildcard patterns over the disk: "*" matches any
// run of characters within one path element, "?" exactly one character, names compare without
// regard to case as Windows compares them, and every other character stands for itself.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "winapi/files.hpp"

namespace raz::games {

// The path cleaned as Windows joins paths: "/" becomes "\", redundant separators and "."
// elements go, ".." takes the element before it away (never the root), and no separator is
// left at the end except after a drive's root ("C:\"). "" stays "".
std::string cleanPath(std::string_view path);

// The elements joined with "\" and cleaned; empty elements are left out.
std::string joinClean(std::initializer_list<std::string_view> elements);

// A full path that names a place on its own: "X:\..." or "\\server\share...", without "*" or
// "?". A path built on a missing variable, a relative one or one with wildcards is not: such a
// candidate is skipped, never resolved against the current folder.
bool plainFullPath(std::string_view path);

bool hasWildcard(std::string_view path);

// One path element against one pattern element; ASCII letters match without regard to case,
// "?" takes one whole UTF-8 character. Linear in time, no recursion.
bool matchName(std::string_view pattern, std::string_view name);

// How many entries one folder may have for a pattern to look into it.
inline constexpr std::size_t kFolderLimit = 100000;

// Every existing path that matches the pattern, element by element, in name order within each
// folder, spelled as the folders list them. A pattern without wildcards yields itself when it
// exists.
std::vector<std::string> expand(winapi::FileQueries& fs, std::string_view pattern);

// Every pattern expanded in order; a path enters once, ignoring case, as it was first yielded.
std::vector<std::string> globExisting(winapi::FileQueries& fs,
                                      const std::vector<std::string>& patterns);

}  // namespace raz::games
