// The program's version and how two versions compare.
#pragma once

#include <string_view>

namespace raz::update {

// Set once, in CMakeLists.txt's project() (see version.cpp).
extern const std::string_view kVersaoAtual;

// True when version a is greater than b: dotted numbers compared position by position, a
// missing position or a part that is not a decimal integer read as 0 ("1.10" > "1.9",
// "1.1.3" == "1.1.3.0", "1.1.3-beta" == "1.1.0").
bool versaoMaior(std::string_view a, std::string_view b);

}  // namespace raz::update
