#include "run/lines.hpp"

#include <algorithm>

namespace raz::run {

std::size_t LineSplitter::hold(std::string_view part) {
    const std::size_t take = std::min(part.size(), max_ + 1 - buf_.size());
    const std::size_t need = buf_.size() + take;
    if (need > buf_.capacity()) {
        std::size_t cap = std::max(buf_.capacity() * 2, std::min(kInitialBuffer, max_ + 1));
        buf_.reserve(std::min(std::max(cap, need), max_ + 1));
    }
    buf_.append(part.substr(0, take));
    return take;
}

}  // namespace raz::run
