// The update's Windows services: WinHTTP, WinVerifyTrust and the moves of the executable.
#pragma once

#include "update/ports.hpp"
#include "winapi/win32/win32.hpp"

namespace raz::update::win32 {

// WinHTTP. The total time-out is the program's: every blocking call gets only the time that
// is left, and the time is checked after each read, so a reply that trickles in is cut off.
// Redirects are followed (never from https to http). The test machine's build never uses a
// proxy: its servers are on loopback.
class RealHttp final : public HttpClient {
  public:
    Result<HttpReply> get(const HttpGet& request) override;
};

// WinVerifyTrust with WINTRUST_ACTION_GENERIC_VERIFY_V2 on the file's handle (a file given by
// path alone is opened, with writers shut out, for the check), revocation checked for every
// certificate of the chain, then the signer certificate from the verified signature's own
// data. The check runs on a thread of its own with a copy of the handle: past kCheckMs (a
// revocation server that does not answer) it is given up and the file is refused.
class RealVerifier final : public Verifier {
  public:
    static constexpr unsigned kCheckMs = 45000;
    Result<Publisher> check(const FileToCheck& file) override;
};

// The new executable is written to "<exe>.<random>.novo" beside the running one (same volume,
// so placing it is a rename), held open without sharing writes or deletion, and renamed
// through that same handle.
class RealExeFiles final : public ExeFiles {
  public:
    Result<std::unique_ptr<StagedExe>> stage(const std::string& exePath,
                                             std::string_view data) override;
    Result<std::unique_ptr<HeldExe>> hold(const std::string& path) override;
    Status move(const std::string& from, const std::string& to) override;
};

}  // namespace raz::update::win32
