// The registry's behaviour table over the in-memory fake, plus the portable helpers.
#include <gtest/gtest.h>

#include "fakes/fake_registry.hpp"
#include "fakes/registry_cases.hpp"

namespace raz::winapi {
namespace {

class FakeRegistryBehaviour : public ::testing::TestWithParam<testing::RegistryCase> {};

TEST_P(FakeRegistryBehaviour, Holds) {
    fakes::FakeRegistry fake;
    // Each case works under a key named after itself. The last hook lets a case have a key
    // refused, and returns true to say that this was arranged.
    testing::RegistryUnderTest t{fake, std::string("Software\\RazTest\\") + GetParam().name,
                                 [&](Root root, const std::string& path) {
                                     fake.refuse(root, path);
                                     return true;
                                 }};
    GetParam().run(t);
}

INSTANTIATE_TEST_SUITE_P(Table, FakeRegistryBehaviour,
                         ::testing::ValuesIn(testing::registryCases()), testing::registryCaseName);

TEST(Registry, SplitKey) {
    using P = std::pair<std::string, std::string>;
    // The cut is at the last backslash. Without one the parent is empty, and a trailing one leaves
    // an empty leaf: "A\" gives "A" and "".
    EXPECT_EQ(splitKey("SOFTWARE\\Microsoft\\Run"), (P{"SOFTWARE\\Microsoft", "Run"}));
    EXPECT_EQ(splitKey("Leaf"), (P{"", "Leaf"}));
    EXPECT_EQ(splitKey(""), (P{"", ""}));
    EXPECT_EQ(splitKey("A\\"), (P{"A", ""}));
}

TEST(Registry, WowNodeIsAnOrdinaryKeyInTheFake) {
    fakes::FakeRegistry fake;
    ASSERT_TRUE(regSetDword(fake, Root::LocalMachine, "SOFTWARE\\WOW6432Node\\App", "V", 32));
    // The value is found only under the path it was written to. The fake does not map one path to
    // the other, as 64-bit Windows does for 32-bit programs.
    EXPECT_EQ(regDword(fake, Root::LocalMachine, "SOFTWARE\\WOW6432Node\\App", "V"), 32u);
    EXPECT_EQ(regDword(fake, Root::LocalMachine, "SOFTWARE\\App", "V"), std::nullopt);
}

}  // namespace
}  // namespace raz::winapi
