// The app data folder's owner and access list. Each entry is opened as itself (a link is never
// followed) and its security descriptor is written through that handle alone, so nothing is
// propagated through the tree behind our back: the walk above decides what is touched.
#include <aclapi.h>

#include <array>
#include <vector>

#include "winapi/win32/files.hpp"

namespace raz::winapi::win32 {
namespace {

// The privileges that let an administrator take over an entry whose list shuts it out; enabled
// for one call and put back as they were.
class TakeOver {
  public:
    TakeOver() {
        const Wanted& w = wanted();
        if (!w.token) return;
        auto want = w.privileges;
        DWORD size = sizeof before_;
        adjusted_ =
            AdjustTokenPrivileges(w.token.get(), FALSE,
                                  reinterpret_cast<TOKEN_PRIVILEGES*>(want.data()), sizeof before_,
                                  reinterpret_cast<TOKEN_PRIVILEGES*>(before_.data()), &size) != 0;
    }
    ~TakeOver() {
        if (adjusted_)
            AdjustTokenPrivileges(wanted().token.get(), FALSE,
                                  reinterpret_cast<TOKEN_PRIVILEGES*>(before_.data()), 0, nullptr,
                                  nullptr);
    }
    TakeOver(const TakeOver&) = delete;
    TakeOver& operator=(const TakeOver&) = delete;

  private:
    // The process token and the two privileges, looked up once: every entry of a walk needs
    // them. No token when either lookup failed, and then nothing is enabled.
    struct Wanted {
        Handle token;
        std::array<std::uint8_t, sizeof(TOKEN_PRIVILEGES) + sizeof(LUID_AND_ATTRIBUTES)>
            privileges{};
    };
    static const Wanted& wanted() {
        static const Wanted once = [] {
            Wanted w;
            auto* p = reinterpret_cast<TOKEN_PRIVILEGES*>(w.privileges.data());
            p->PrivilegeCount = 2;
            p->Privileges[0].Attributes = p->Privileges[1].Attributes = SE_PRIVILEGE_ENABLED;
            HANDLE t = nullptr;
            if (LookupPrivilegeValueW(nullptr, SE_TAKE_OWNERSHIP_NAME, &p->Privileges[0].Luid) &&
                LookupPrivilegeValueW(nullptr, SE_RESTORE_NAME, &p->Privileges[1].Luid) &&
                OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &t))
                w.token.reset(t);
            return w;
        }();
        return once;
    }
    alignas(TOKEN_PRIVILEGES) std::array<std::uint8_t, 64> before_{};
    bool adjusted_ = false;
};

struct Sid {
    std::array<std::uint8_t, SECURITY_MAX_SID_SIZE> bytes{};
    PSID get() { return bytes.data(); }
};

Result<Sid> wellKnown(WELL_KNOWN_SID_TYPE type) {
    Sid sid;
    DWORD size = sizeof sid.bytes;
    if (!CreateWellKnownSid(type, nullptr, sid.get(), &size)) return lastError();
    return sid;
}

Result<Sid> tokenUser() {
    HANDLE t = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &t)) return lastError();
    const Handle token(t);
    std::array<std::uint8_t, sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE> buf{};
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenUser, buf.data(), sizeof buf, &size))
        return lastError();
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buf.data());
    Sid sid;
    if (!CopySid(sizeof sid.bytes, sid.get(), user->User.Sid)) return lastError();
    return sid;
}

constexpr DWORD kUserRights = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

// Who gets what: SYSTEM and Administrators full control, the user read and execute.
// A private list leaves the user out.
struct Grants {
    Sid system, admins, user;
    std::vector<std::pair<PSID, DWORD>> list(bool withUser = true) {
        std::vector<std::pair<PSID, DWORD>> out{{system.get(), FILE_ALL_ACCESS},
                                                {admins.get(), FILE_ALL_ACCESS}};
        if (withUser) out.emplace_back(user.get(), kUserRights);
        return out;
    }
};

Result<Grants> readGrants() {
    auto system = wellKnown(WinLocalSystemSid);
    if (!system) return system.error();
    auto admins = wellKnown(WinBuiltinAdministratorsSid);
    if (!admins) return admins.error();
    auto user = tokenUser();
    if (!user) return user.error();
    return Grants{*system, *admins, *user};
}

// The three accounts never change while the program runs: read once, on the first call.
Result<Grants> grants() {
    static const Result<Grants> once = readGrants();
    return once;
}

// The ACE flags of each entry: the top folder hands its list down; inside, a folder passes it
// on and a file only carries it, both marked as inherited.
BYTE aceFlags(bool top, bool folder) {
    if (top) return OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    return INHERITED_ACE | (folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0);
}

Handle openItself(const std::wstring& path, DWORD access) {
    return Handle(CreateFileW(
        path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

}  // namespace

namespace {

Result<Guard> lockDownWith(const std::string& path, bool top, bool withUser) {
    auto p = longPath(path);
    if (!p) return invalidPath(path);
    auto who = grants();
    if (!who) return who.error();
    // The path's own attributes first (Wine shows a host link only there), then the handle's.
    const DWORD attrs = GetFileAttributesW(p->c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return lastError();
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return Guard::Link;
    const TakeOver privileges;
    // FILE_READ_ATTRIBUTES: Windows refuses the attributes on a handle opened without it.
    const Handle h = openItself(*p, FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC | WRITE_OWNER);
    if (!h) return lastError();
    auto held = heldEntry(h.get());
    if (!held) return held.error();
    if (held->attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Guard::Link;
    const bool folder = (held->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!folder && held->links > 1) return Guard::ManyNames;

    std::array<std::uint8_t, 512> aclBytes{};
    auto* acl = reinterpret_cast<ACL*>(aclBytes.data());
    if (!InitializeAcl(acl, sizeof aclBytes, ACL_REVISION)) return lastError();
    for (auto [sid, rights] : who->list(withUser))
        if (!AddAccessAllowedAceEx(acl, ACL_REVISION, aceFlags(top, folder), rights, sid))
            return lastError();
    SECURITY_DESCRIPTOR sd{};
    if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&sd, who->admins.get(), FALSE) ||
        !SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE))
        return lastError();
    const SECURITY_DESCRIPTOR_CONTROL control = top ? SE_DACL_PROTECTED : SE_DACL_AUTO_INHERITED;
    if (!SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED, control))
        return lastError();
    if (!SetKernelObjectSecurity(h.get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                 &sd))
        return lastError();
    return Guard::Done;
}

// The entry's own security descriptor (a link's, never its target's); empty when Windows
// gives none or one too large to be ours.
Result<std::vector<std::uint8_t>> securityOf(const std::string& path, SECURITY_INFORMATION asked) {
    auto p = longPath(path);
    if (!p) return invalidPath(path);
    const Handle h = openItself(*p, READ_CONTROL);
    if (!h) return lastError();
    DWORD need = 0;
    GetKernelObjectSecurity(h.get(), asked, nullptr, 0, &need);
    if (need == 0 || need > 64 * 1024) return std::vector<std::uint8_t>{};
    std::vector<std::uint8_t> buf(need);
    if (!GetKernelObjectSecurity(h.get(), asked, buf.data(), need, &need)) return lastError();
    return buf;
}

Result<bool> isLockedDownWith(const std::string& path, bool withUser) {
    auto who = grants();
    if (!who) return who.error();
    auto buf = securityOf(path, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    if (!buf) return buf.error();
    if (buf->empty()) return false;
    auto* sd = reinterpret_cast<PSECURITY_DESCRIPTOR>(buf->data());

    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(sd, &owner, &defaulted) || !owner ||
        !EqualSid(owner, who->admins.get()))
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(sd, &control, &revision) || !(control & SE_DACL_PROTECTED))
        return false;
    BOOL present = FALSE;
    ACL* acl = nullptr;
    if (!GetSecurityDescriptorDacl(sd, &present, &acl, &defaulted) || !present || !acl)
        return false;
    auto expected = who->list(withUser);
    if (acl->AceCount != expected.size()) return false;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* raw = nullptr;
        if (!GetAce(acl, i, &raw)) return false;
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
            ace->Header.AceFlags != (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) ||
            ace->Mask != expected[i].second ||
            !EqualSid(const_cast<DWORD*>(&ace->SidStart), expected[i].first))
            return false;
    }
    return true;
}

}  // namespace

Result<Guard> RealFiles::lockDown(const std::string& path, bool top) {
    return lockDownWith(path, top, true);
}

Result<bool> RealFiles::isLockedDown(const std::string& path) {
    return isLockedDownWith(path, true);
}

Result<Guard> RealFiles::lockDownPrivate(const std::string& path, bool top) {
    return lockDownWith(path, top, false);
}

Result<bool> RealFiles::isPrivate(const std::string& path) {
    return isLockedDownWith(path, false);
}

Result<bool> RealFiles::ownedByAdmins(const std::string& path) {
    auto who = grants();
    if (!who) return who.error();
    auto buf = securityOf(path, OWNER_SECURITY_INFORMATION);
    if (!buf) return buf.error();
    if (buf->empty()) return false;
    auto* sd = reinterpret_cast<PSECURITY_DESCRIPTOR>(buf->data());
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(sd, &owner, &defaulted) || !owner) return false;
    return EqualSid(owner, who->admins.get()) || EqualSid(owner, who->system.get());
}

}  // namespace raz::winapi::win32
