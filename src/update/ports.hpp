// What the update needs from Windows: an HTTP client, the Authenticode check and the moves of
// the executable. The real ones live in win32/; tests use fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace raz::update {

struct HttpGet {
    std::string url;
    // The whole exchange, from the connection to the last byte: a server that trickles its
    // reply is cut off here, whatever the per-phase time-outs of the library.
    std::int64_t totalMs = 0;
    // The body is read up to this many bytes; the rest is ignored.
    std::size_t maxBytes = 0;
    // Read the body only when the status is 200 (a download), not for every status.
    bool bodyOnlyOn200 = false;
};

struct HttpReply {
    int status = 0;
    std::string statusLine;  // "404 Not Found"
    std::string body;
    // Set when the headers came but the body could not be read to its end (or the time ran out).
    std::optional<std::string> readError;
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // Follows redirects. An error is a transport failure (no reply at all).
    virtual Result<HttpReply> get(const HttpGet& request) = 0;
};

// Who signed an executable, as its signer certificate names it. Names do not tell publishers
// apart (a signing service can give every project's certificate the same subject): an update is
// taken from a signer whose public key is one of a built-in list (update/signers.hpp).
struct Publisher {
    std::string name;       // the subject's display name, for messages
    std::string subject;    // the encoded subject name
    std::string issuer;     // the encoded issuer name
    std::string publicKey;  // the SubjectPublicKeyInfo, DER, lower-case hexadecimal
};

// A file to check: its path and, when the program holds it open, that handle, so that the
// bytes checked are the bytes that will run.
struct FileToCheck {
    std::string path;
    void* handle = nullptr;
};

class Verifier {
  public:
    virtual ~Verifier() = default;
    // WinVerifyTrust (WINTRUST_ACTION_GENERIC_VERIFY_V2, revocation checked over the whole
    // chain within a time limit) and the signer of the verified signature; an error when the
    // signature is missing or does not verify, a certificate is revoked, or revocation cannot
    // be checked (offline).
    virtual Result<Publisher> check(const FileToCheck& file) = 0;
};

// A new executable written beside the running one and held open, so that nobody can change it
// between its check and its move. Dropped without being placed, it is deleted.
class StagedExe {
  public:
    virtual ~StagedExe() = default;
    virtual FileToCheck file() = 0;
    // Renames the held file to path, where nothing may be, written through to disk.
    virtual Status placeAt(const std::string& path) = 0;
    // Leaves the file where it is when dropped (nothing else holds a working copy).
    virtual void keep() = 0;
};

// The placed executable opened again for reading and execution only, sharing reading alone:
// while it is held nobody can change, rename or delete it, and the loader can still map it
// (a handle with write or delete access would make the start fail). Its signature is checked
// again through this handle, and the new copy is started while it is held, so what starts is
// what was checked, whatever stands in the player's folder.
class HeldExe {
  public:
    virtual ~HeldExe() = default;
    virtual FileToCheck file() = 0;
};

class ExeFiles {
  public:
    virtual ~ExeFiles() = default;
    // Opens the file at path for reading and execution, sharing reading alone.
    virtual Result<std::unique_ptr<HeldExe>> hold(const std::string& path) = 0;
    // Writes data to a new temporary file in the folder of exePath.
    virtual Result<std::unique_ptr<StagedExe>> stage(const std::string& exePath,
                                                     std::string_view data) = 0;
    // Renames a file (the running executable may be renamed); the target must not exist.
    virtual Status move(const std::string& from, const std::string& to) = 0;
};

}  // namespace raz::update
