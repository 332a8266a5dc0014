// A slow value worked out again only once it has aged.
#include <gtest/gtest.h>

#include "core/recent.hpp"
#include "fakes/fake_clock.hpp"

namespace raz {
namespace {

TEST(Recent, WorksOutAgainOnlyOnceAged) {
    fakes::FakeClock clock;
    Recent<int> value(5'000);
    int works = 0;
    auto get = [&] { return value.get(clock, [&] { return ++works; }); };
    EXPECT_EQ(get(), 1);
    clock.advance(4'999);
    EXPECT_EQ(get(), 1);
    clock.advance(1);
    EXPECT_EQ(get(), 2);
    // A clock that went back does not keep an old value for ever.
    clock.advance(-60'000);
    EXPECT_EQ(get(), 3);
    EXPECT_EQ(get(), 3);
}

}  // namespace
}  // namespace raz
