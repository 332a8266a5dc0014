#include "update/win32/update.hpp"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "winapi/system.hpp"
#include "winapi/win32/files.hpp"
#include "winapi/win32/win32.hpp"

namespace raz::update::win32 {
namespace {

using winapi::win32::Handle;
using winapi::win32::u16;
using winapi::win32::u8;

std::string trustError(LONG code) {
    switch (static_cast<HRESULT>(code)) {
        case TRUST_E_NOSIGNATURE:
        case TRUST_E_SUBJECT_FORM_UNKNOWN:
        case TRUST_E_PROVIDER_UNKNOWN:
            return "sem assinatura digital";
        case TRUST_E_BAD_DIGEST:
            return "o arquivo foi alterado depois de assinado";
        case CERT_E_UNTRUSTEDROOT:
        case CERT_E_CHAINING:
            return "certificado de origem não confiável";
        case CERT_E_EXPIRED:
            return "certificado vencido";
        case CERT_E_REVOKED:
        case CRYPT_E_REVOKED:
            return "certificado revogado";
        case CERT_E_REVOCATION_FAILURE:
        case CRYPT_E_REVOCATION_OFFLINE:
        case CRYPT_E_NO_REVOCATION_CHECK:
            return "não foi possível confirmar que o certificado não foi revogado (sem acesso ao "
                   "servidor de revogação)";
        case TRUST_E_EXPLICIT_DISTRUST:
            return "assinatura bloqueada";
        default:
            return winapi::win32::errorText(static_cast<DWORD>(code));
    }
}

std::string blob(const CERT_NAME_BLOB& b) {
    return winapi::hexOf(std::string_view(reinterpret_cast<const char*>(b.pbData), b.cbData));
}

// The certificate's SubjectPublicKeyInfo in DER, as hexadecimal: what the signer pin lists.
std::string publicKeyOf(PCCERT_CONTEXT cert) {
    DWORD size = 0;
    if (!CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO,
                             &cert->pCertInfo->SubjectPublicKeyInfo, 0, nullptr, nullptr, &size) ||
        size == 0 || size > 64 * 1024)
        return {};
    std::string der(size, '\0');
    if (!CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO,
                             &cert->pCertInfo->SubjectPublicKeyInfo, 0, nullptr, der.data(), &size))
        return {};
    der.resize(size);
    return winapi::hexOf(der);
}

}  // namespace

namespace {

// One verification, on a handle of its own: WinVerifyTrust and the signer it found.
Result<Publisher> verify(const std::wstring& path, HANDLE h) {
    LARGE_INTEGER zero{};
    SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);

    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = path.c_str();
    file.hFile = h;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    // Every certificate of the chain is looked up for revocation, the root aside (a root is
    // trusted as installed, and has nobody above it to revoke it).
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG verdict = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    Result<Publisher> out = fail("assinatura sem certificado");
    if (verdict != ERROR_SUCCESS) {
        out = fail(trustError(verdict));
    } else if (CRYPT_PROVIDER_DATA* prov = WTHelperProvDataFromStateData(data.hWVTStateData)) {
        CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(prov, 0, FALSE, 0);
        if (signer && signer->csCertChain > 0 && signer->pasCertChain &&
            signer->pasCertChain[0].pCert) {
            PCCERT_CONTEXT cert = signer->pasCertChain[0].pCert;
            Publisher p;
            wchar_t name[256] = {};
            if (CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256) > 1)
                p.name = u8(name);
            p.subject = blob(cert->pCertInfo->Subject);
            p.issuer = blob(cert->pCertInfo->Issuer);
            p.publicKey = publicKeyOf(cert);
            if (!p.subject.empty()) out = std::move(p);
        }
    }
    // The state that the verification kept is released on every path.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return out;
}

// What the checking thread hands back; shared, so that a thread given up on finds it still.
struct Verdict {
    std::mutex lock;
    std::condition_variable done;
    std::optional<Result<Publisher>> result;
};

}  // namespace

Result<Publisher> RealVerifier::check(const FileToCheck& f) {
    auto path = u16(f.path);
    if (!path) return fail("caminho inválido");
    Handle own;
    HANDLE h = static_cast<HANDLE>(f.handle);
    if (!h) {
        // Writers are shut out while the file is checked.
        auto longName = winapi::win32::longPath(f.path);
        if (!longName) return fail("caminho inválido");
        own.reset(CreateFileW(longName->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!own) return winapi::win32::lastError();
        h = own.get();
    }
    // The thread owns its copy of the handle: a check given up on may outlive this call.
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return winapi::win32::lastError();
    auto verdict = std::make_shared<Verdict>();
    try {
        std::thread([verdict, file = *path, held = Handle(copy)]() mutable {
            auto r = verify(file, held.get());
            // Closed before the verdict is known: a caller that drops the file right after
            // (deleting it on close) must not find it held open by this thread.
            held.reset();
            const std::lock_guard<std::mutex> done(verdict->lock);
            verdict->result = std::move(r);
            verdict->done.notify_all();
        }).detach();
    } catch (const std::exception&) {
        return fail("não foi possível verificar a assinatura");
    }
    std::unique_lock<std::mutex> held(verdict->lock);
    if (!verdict->done.wait_for(held, std::chrono::milliseconds(kCheckMs),
                                [&] { return verdict->result.has_value(); }))
        return fail(
            "a verificação do certificado demorou demais (sem acesso ao servidor de "
            "revogação)");
    return std::move(*verdict->result);
}

}  // namespace raz::update::win32
