// The update's Windows services over an in-memory disk (FakeFiles): an HTTP client that answers
// from a function, a signature check that reads a marker in the file's bytes, and the moves of
// the executable, each of which can be made to fail.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "fakes/fake_files.hpp"
#include "update/ports.hpp"
#include "update/update.hpp"

namespace raz::fakes {

class FakeHttp final : public update::HttpClient {
  public:
    std::function<Result<update::HttpReply>(const update::HttpGet&)> answer;
    Result<update::HttpReply> get(const update::HttpGet& r) override {
        {
            const std::lock_guard<std::mutex> held(lock_);
            calls_.push_back(r);
        }
        return answer(r);
    }
    std::vector<update::HttpGet> calls() {
        const std::lock_guard<std::mutex> held(lock_);
        return calls_;
    }

  private:
    std::mutex lock_;
    std::vector<update::HttpGet> calls_;
};

// An executable's bytes in the tests: "MZ", a signature marker, and padding to a size.
//   "SIG:<publisher>;"  a signature that verifies, by that publisher
//   "SIG:<publisher>@<issuer>;"  the same, its certificate issued by that authority
//   "BAD:<publisher>;"  a signature whose digest no longer matches the bytes
//   "REV:<publisher>;"  a signature whose certificate was revoked
//   "OFF:<publisher>;"  a signature whose revocation cannot be checked (offline)
//   neither             no signature
// A version resource's block (VS_VERSIONINFO with its VS_FIXEDFILEINFO) saying a.b.c.d.
inline std::string versionBlock(std::array<std::uint16_t, 4> v) {
    std::string out(6, '\0');  // wLength, wValueLength, wType
    for (const char ch : std::string("VS_VERSION_INFO")) out += {ch, '\0'};
    out.append(2, '\0');
    while (out.size() % 4) out += '\0';
    auto dword = [&out](std::uint32_t x) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>(x >> (8 * i) & 0xFF);
    };
    dword(0xFEEF04BDu);
    dword(0x00010000u);
    dword(std::uint32_t(v[0]) << 16 | v[1]);
    dword(std::uint32_t(v[2]) << 16 | v[3]);
    return out;
}

// With a version, the bytes end in a version resource's block saying it.
inline std::string fakeExe(const std::string& marker, std::size_t size = update::kMinExeBytes,
                           std::optional<std::array<std::uint16_t, 4>> version = std::nullopt) {
    std::string s = "MZ" + marker;
    const std::string tail = version ? versionBlock(*version) : "";
    if (s.size() + tail.size() < size) s.resize(size - tail.size(), '.');
    return s + tail;
}

class FakeVerifier final : public update::Verifier {
  public:
    explicit FakeVerifier(FakeFiles& disk) : disk_(disk) {}
    std::vector<update::FileToCheck> checked;
    Result<update::Publisher> check(const update::FileToCheck& f) override {
        checked.push_back(f);
        // A held file is checked through its handle: here, the bytes it holds.
        const auto bytes = f.handle
                               ? std::optional<std::string>(*static_cast<std::string*>(f.handle))
                               : disk_.read(f.path);
        if (!bytes) return fail("O sistema não pode encontrar o arquivo especificado.");
        const auto head = bytes->substr(0, 64);
        const auto at = head.find(':'), end = head.find(';');
        if (at == std::string::npos || end == std::string::npos || at < 2)
            return fail("sem assinatura digital");
        const std::string kind = head.substr(2, at - 2), who = head.substr(at + 1, end - at - 1);
        if (kind == "BAD") return fail("o arquivo foi alterado depois de assinado");
        if (kind == "REV") return fail("certificado revogado");
        if (kind == "OFF")
            return fail(
                "não foi possível confirmar que o certificado não foi revogado (sem acesso ao "
                "servidor de revogação)");
        if (kind != "SIG") return fail("sem assinatura digital");
        // "Name@Issuer#key": the key defaults to one of the name's own.
        const auto hash = who.find('#');
        const std::string key = hash == std::string::npos ? "KEY:" + who.substr(0, who.find('@'))
                                                          : who.substr(hash + 1);
        const std::string named = who.substr(0, hash);
        const auto by = named.find('@');
        const std::string name = named.substr(0, by);
        return update::Publisher{name, "CN=" + name,
                                 by == std::string::npos ? "CN=Raiz" : "CN=" + named.substr(by + 1),
                                 key};
    }

  private:
    FakeFiles& disk_;
};

class FakeExeFiles final : public update::ExeFiles {
  public:
    explicit FakeExeFiles(FakeFiles& disk) : disk_(disk) {}
    std::string writeFails;  // a stage fails with this text (a full disk, a read-only folder)
    std::string moveFails;   // every move fails with this text
    std::string placeFails;  // putting the staged file in place fails with this text
    std::string backFails;   // a move onto the executable's own path fails with this text
    std::string exePath;     // that path
    int staged = 0;

    Result<std::unique_ptr<update::StagedExe>> stage(const std::string& exePath,
                                                     std::string_view data) override {
        if (!writeFails.empty()) return fail(writeFails);
        const std::string path = exePath + "." + std::to_string(++staged) + ".novo";
        disk_.file(path, std::string(data));
        return std::unique_ptr<update::StagedExe>(std::make_unique<Staged>(*this, path, data));
    }
    std::string holdFails;              // holding the placed file fails with this text
    std::optional<std::string> swapIn;  // what a watcher puts at the path before it is held
    std::vector<std::string> held;      // paths held
    Result<std::unique_ptr<update::HeldExe>> hold(const std::string& path) override {
        if (!holdFails.empty()) return fail(holdFails);
        if (swapIn) disk_.file(path, *swapIn);
        const auto bytes = disk_.read(path);
        if (!bytes) return fail("O sistema não pode encontrar o arquivo especificado.");
        held.push_back(path);
        return std::unique_ptr<update::HeldExe>(std::make_unique<Held>(path, *bytes));
    }
    Status move(const std::string& from, const std::string& to) override {
        if (!moveFails.empty()) return fail(moveFails);
        if (!backFails.empty() && to == exePath) return fail(backFails);
        return rename(from, to);
    }

  private:
    Status rename(const std::string& from, const std::string& to) {
        const auto content = disk_.read(from);
        if (!content) return fail("O sistema não pode encontrar o arquivo especificado.");
        if (disk_.exists(to)) return fail("Não é possível criar um arquivo já existente.");
        disk_.file(to, *content);
        return disk_.removeFile(from);
    }
    struct Held final : update::HeldExe {
        Held(std::string path, std::string bytes)
            : path(std::move(path)), bytes(std::move(bytes)) {}
        update::FileToCheck file() override { return {path, &bytes}; }
        std::string path;
        std::string bytes;
    };
    struct Staged final : update::StagedExe {
        Staged(FakeExeFiles& owner, std::string path, std::string_view data)
            : owner(owner), path(std::move(path)), bytes(data) {}
        ~Staged() override {
            if (!placed) (void)owner.disk_.removeFile(path);
        }
        update::FileToCheck file() override { return {path, &bytes}; }
        void keep() override { placed = true; }
        Status placeAt(const std::string& target) override {
            if (!owner.placeFails.empty()) return fail(owner.placeFails);
            if (auto r = owner.rename(path, target); !r) return r;
            placed = true;
            return {};
        }
        FakeExeFiles& owner;
        std::string path;
        std::string bytes;
        bool placed = false;
    };
    FakeFiles& disk_;
};

// A pause that does not wait: it notes how long it was asked to.
class InstantPause final : public update::Pause {
  public:
    bool wait(std::int64_t ms) override {
        const std::lock_guard<std::mutex> held(lock_);
        waits_.push_back(ms);
        return true;
    }
    std::vector<std::int64_t> waits() {
        const std::lock_guard<std::mutex> held(lock_);
        return waits_;
    }

  private:
    std::mutex lock_;
    std::vector<std::int64_t> waits_;
};

}  // namespace raz::fakes
