// The shipped batch and PowerShell files print plain ASCII: cmd.exe reads a batch file in a
// code page that neither Wine nor every Windows sets alike, and Windows PowerShell writes in
// the console's. Their lines reach the player with the accents put back here, from a table of
// every line they print that has one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "run/command.hpp"

namespace raz::run {

// A line a script prints and how the player reads it; each "*" stands for a part the script
// fills in (a path, a number, an adapter's name), kept as printed.
struct Wording {
    std::string_view printed;
    std::string_view shown;
};
std::span<const Wording> wordings();

// The line as the player reads it: the wording of the first entry it matches, else itself.
// A part of four digits or more that the script filled in reads as numeroPt gives it.
std::string scriptWording(std::string_view line);
// A whole number as the player reads it in Brazil: 24.099 (a point between thousands).
std::string numeroPt(std::int64_t n);

// emit, with the "out" lines in their wording.
Emitter withWording(Emitter emit);

}  // namespace raz::run
