// The registry's behaviour table against the real registry (advapi32 under Wine), in scratch
// keys under Software\RazTest of HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
#include <gtest/gtest.h>

#include <aclapi.h>

#include "fakes/registry_cases.hpp"
#include "winapi/win32/registry.hpp"

namespace raz::winapi::win32 {
namespace {

// Sets the key's DACL: an empty list refuses everyone (the owner keeps the right to change
// it back); a null one opens it again.
bool setDacl(HKEY root, const std::wstring& path, bool refuseAll) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, WRITE_DAC | KEY_WOW64_64KEY, &k) != ERROR_SUCCESS)
        return false;
    Key key(k);
    ACL empty;
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return false;
    return SetSecurityInfo(key.get(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                           refuseAll ? &empty : nullptr, nullptr) == ERROR_SUCCESS;
}

void deleteTree(HKEY root, const wchar_t* path) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, L"Software", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &k) != ERROR_SUCCESS)
        return;
    Key key(k);
    RegDeleteTreeW(key.get(), path);
    RegDeleteKeyW(key.get(), path);
}

class RealRegistryBehaviour : public ::testing::TestWithParam<testing::RegistryCase> {
  protected:
    void SetUp() override { TearDown(); }
    void TearDown() override {
        for (const auto& p : locked_) setDacl(HKEY_CURRENT_USER, p, false);
        deleteTree(HKEY_CURRENT_USER, L"RazTest");
        deleteTree(HKEY_LOCAL_MACHINE, L"RazTest");
    }
    std::vector<std::wstring> locked_;
};

TEST_P(RealRegistryBehaviour, Holds) {
    RealRegistry reg;
    testing::RegistryUnderTest t{reg, std::string("Software\\RazTest\\") + GetParam().name,
                                 [&](Root root, const std::string& path) {
                                     auto w = u16(path);
                                     if (root != Root::CurrentUser || !w) return false;
                                     locked_.push_back(*w);
                                     return setDacl(HKEY_CURRENT_USER, *w, true);
                                 }};
    GetParam().run(t);
}

INSTANTIATE_TEST_SUITE_P(Table, RealRegistryBehaviour,
                         ::testing::ValuesIn(testing::registryCases()), testing::registryCaseName);

// Writes report the system's own message for the error code, as the system words it.
TEST_F(RealRegistryBehaviour, WritesReportTheSystemMessage) {
    RealRegistry reg;
    ASSERT_TRUE(regSetString(reg, Root::CurrentUser, "Software\\RazTest\\Locked", "v", "x"));
    locked_.push_back(L"Software\\RazTest\\Locked");
    ASSERT_TRUE(setDacl(HKEY_CURRENT_USER, locked_.back(), true));
    auto e = regSetString(reg, Root::CurrentUser, "Software\\RazTest\\Locked", "v", "y");
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message, errorText(ERROR_ACCESS_DENIED));
    EXPECT_EQ(e.error().message.find("erro do Windows"), std::string::npos) << e.error().message;
    EXPECT_EQ(e.error().message.find_first_of("\r\n"), std::string::npos) << e.error().message;
}

}  // namespace
}  // namespace raz::winapi::win32
