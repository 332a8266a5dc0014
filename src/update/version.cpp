#include "update/version.hpp"

#include <cstdint>

#include "core/text.hpp"
#include "raz_version.h"  // made by the build from project()

namespace raz::update {

constinit const std::string_view kVersaoAtual = RAZ_VERSION;

namespace {

// One part as a number: an optional sign and decimal digits, else 0. A value too large to
// hold compares as the largest one.
std::int64_t partNumber(std::string_view p) {
    bool negative = false;
    if (!p.empty() && (p[0] == '+' || p[0] == '-')) {
        negative = p[0] == '-';
        p.remove_prefix(1);
    }
    if (p.empty()) return 0;
    std::int64_t v = 0;
    for (char c : p) {
        if (c < '0' || c > '9') return 0;
        if (v < INT64_MAX / 10)
            v = v * 10 + (c - '0');
        else
            v = INT64_MAX;
    }
    return negative ? -v : v;
}

// Walks a version's parts from the left; past the end it hands out nothing.
class Parts {
  public:
    explicit Parts(std::string_view v) : rest_(v), more_(true) {}
    bool more() const { return more_; }
    std::string_view next() {
        if (!more_) return {};
        const auto dot = rest_.find('.');
        std::string_view part = rest_.substr(0, dot);
        if (dot == std::string_view::npos)
            more_ = false;
        else
            rest_.remove_prefix(dot + 1);
        return part;
    }

  private:
    std::string_view rest_;
    bool more_;
};

}  // namespace

bool versaoMaior(std::string_view a, std::string_view b) {
    Parts pa(trimSpace(a)), pb(trimSpace(b));
    while (pa.more() || pb.more()) {
        const std::int64_t x = partNumber(pa.next());
        const std::int64_t y = partNumber(pb.next());
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace raz::update
