#include "update/update.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

#include "core/guard.hpp"
#include "core/text.hpp"
#include "update/version.hpp"
#include "update/zip.hpp"
#include "winapi/files.hpp"
#include "winapi/system.hpp"

namespace raz::update {

Result<UpdateInfo> parseManifest(std::string_view body) {
    if (body.size() > kManifestMaxBytes) return fail("manifesto grande demais");
    // In document order, so that of two keys that differ only in case the later one counts.
    const auto doc = nlohmann::ordered_json::parse(body, nullptr, false);
    // The parser is called with exceptions off, so malformed JSON comes back as a discarded value.
    if (doc.is_discarded()) return fail("manifesto inválido");
    UpdateInfo info;
    // A bare JSON null counts as an empty manifest, not as an error: all four texts stay empty.
    if (doc.is_null()) return info;
    if (!doc.is_object()) return fail("manifesto inválido");
    for (const auto& [key, value] : doc.items()) {
        const std::string k = lowerText(key);
        std::string* field = k == "versao"   ? &info.Versao
                             : k == "minima" ? &info.Minima
                             : k == "url"    ? &info.URL
                             : k == "notas"  ? &info.Notas
                                             : nullptr;
        // A null leaves the field as it was: {"url":"a","URL":null} keeps "a".
        if (!field || value.is_null()) continue;
        if (!value.is_string()) return fail("manifesto inválido: \"" + key + "\" não é texto");
        *field = value.get<std::string>();
    }
    return info;
}

std::optional<std::string> exeVersion(std::string_view exe) {
    // VS_VERSIONINFO: wLength, wValueLength, wType, then the key L"VS_VERSION_INFO" with its
    // terminating zero, padding to a 32-bit boundary, then VS_FIXEDFILEINFO. The key's text
    // may stand elsewhere too (this very function holds it): only a key followed by the fixed
    // part's signature counts.
    static constexpr char kKey[] = "V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0\0\0";
    // The literal spells out its own 16-bit terminator, so the key is 32 bytes; the minus one
    // drops the extra zero that C++ appends.
    const std::string_view key(kKey, sizeof kKey - 1);
    // Reads 32 bits, low byte first: BD 04 EF FE gives 0xFEEF04BD. It checks no bounds, so the
    // caller must know that i + 3 lies inside exe.
    auto word = [&exe](std::size_t i) {
        std::uint32_t v = 0;
        for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<unsigned char>(exe[i + b]);
        return v;
    };
    for (auto at = exe.find(key); at != std::string_view::npos; at = exe.find(key, at + 1)) {
        // Three 16-bit fields stand before the key; a match nearer the start than 6 bytes has no
        // room for them.
        if (at < 6) continue;
        std::size_t fixed = at + key.size();
        // The padding counts from the start of the block, not of the data. With the key at 106 the
        // block starts at 100 and the key ends at 138; 38 % 4 is 2, so the fixed part is at 140.
        fixed += (4 - (fixed - (at - 6)) % 4) % 4;
        // Sixteen bytes reach from the signature through both version words, so the reads below
        // stay in range.
        if (fixed + 16 > exe.size() || word(fixed) != 0xFEEF04BDu) continue;
        const std::uint32_t ms = word(fixed + 8), ls = word(fixed + 12);
        return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." +
               std::to_string(ls >> 16) + "." + std::to_string(ls & 0xFFFF);
    }
    return std::nullopt;
}

Result<std::string> executableOf(std::string data) {
    if (data.starts_with("MZ")) return data;
    auto zip = ZipArchive::open(data);
    if (!zip) return fail("arquivo baixado inválido");
    for (const auto& e : zip->entries()) {
        if (!isExeName(e.name)) continue;
        return zip->read(e, kDownloadMaxBytes);
    }
    // An archive without an executable is not an error here; selfUpdate refuses the empty text by
    // its size.
    return std::string();
}

bool Pause::wait(std::int64_t ms) {
    std::unique_lock<std::mutex> held(lock_);
    // wait_for returns the predicate's value, so a full wait gives true. Since stopped_ is never
    // set back, any wait after a stop returns false at once.
    return !signal_.wait_for(held, std::chrono::milliseconds(ms), [this] { return stopped_; });
}

void Pause::stop() {
    {
        // Changed under the lock, or a waiter that has just tested stopped_ and is about to sleep
        // could miss the notification.
        const std::lock_guard<std::mutex> held(lock_);
        stopped_ = true;
    }
    signal_.notify_all();
}

Updater::~Updater() {
    // Stopped before the join: otherwise the join could last through both pauses of restart, 7.5
    // seconds, and the thread would go on to end the process.
    deps_.pause.stop();
    if (restart_.joinable()) restart_.join();
}

Result<UpdateInfo> Updater::checkUpdate() {
    // Held through the fetch: a second caller waits and then gets the cache.
    const std::lock_guard<std::mutex> held(lock_);
    const std::int64_t now = deps_.clock.nowMs();
    // Only a manifest that was fetched and parsed gets into the cache, so after a failure the next
    // call tries the network again.
    if (cache_ && now - cachedAtMs_ < kCacheMs) return *cache_;
    auto reply = deps_.http.get({deps_.endpoint + std::to_string(deps_.clock.nowUnix()),
                                 kManifestTotalMs, kManifestMaxBytes});
    if (!reply) return reply.error();
    if (reply->readError) return fail(*reply->readError);
    auto info = parseManifest(reply->body);
    if (!info) return info.error();
    cache_ = *info;
    // The clock is read again so that the 240 seconds run from the arrival of the manifest, not
    // from the start of a slow request.
    cachedAtMs_ = deps_.clock.nowMs();
    return info;
}

Status Updater::selfUpdate() {
    // A second request is refused at once instead of waiting out the download. The lock is
    // separate from lock_, so checkUpdate still answers other callers while the download runs.
    const std::unique_lock<std::mutex> one(applyLock_, std::try_to_lock);
    if (!one.owns_lock()) return fail("uma atualização já está em andamento");
    // Covers the seconds between a finished swap and the end of this process, when applyLock_ is
    // free again.
    if (deps_.state.updateApplied.load() != 0)
        return fail("a versão nova já foi instalada; o programa vai reiniciar");

    auto info = checkUpdate();
    if (!info) return fail("sem conexão");
    if (info->URL.empty()) return fail("link de download ausente");

    // The last argument skips the body for any status but 200, so an error page is not downloaded.
    auto reply = deps_.http.get({info->URL, kDownloadTotalMs, kDownloadMaxBytes, true});
    if (!reply) return fail("falha no download");
    if (reply->status != 200) return fail("download " + reply->statusLine);
    if (reply->readError) return fail("download incompleto");

    auto exe = executableOf(std::move(reply->body));
    if (!exe) return exe.error();
    // Catches an archive with no executable as well as an entry named ".exe" that is too small or
    // does not begin with "MZ".
    if (exe->size() < kMinExeBytes || !exe->starts_with("MZ"))
        return fail("o pacote não tem o programa");
    return replace(*exe, info->Versao);
}

// Nothing moves before the new file is written and its signature is known to come from a
// listed publisher key; any failure after the first move puts the running
// executable back under its own name.
Status Updater::replace(const std::string& data, const std::string& versao) {
    const std::string exePath = deps_.sys.exePath();
    if (exePath.empty()) return fail("não foi possível saber onde o programa está");

    auto running = deps_.verifier.check({exePath});
    if (!running)
        return fail(
            "esta cópia do programa não tem uma assinatura digital válida e por isso não se "
            "atualiza sozinha (" +
            running.error().message + "); baixe a versão nova pela página de download");

    auto staged = deps_.exe.stage(exePath, data);
    if (!staged) return fail("não foi possível gravar a versão nova: " + staged.error().message);
    auto fresh = deps_.verifier.check((*staged)->file());
    if (!fresh)
        return fail("a versão baixada não tem uma assinatura digital válida (" +
                    fresh.error().message + "); nada foi alterado");
    if (!keyListed(deps_.signerKeys, fresh->publicKey))
        return fail("a versão baixada foi assinada por outro editor (" + fresh->name +
                    "), não pelo editor deste programa; nada foi alterado");
    // Never back to an older build, and only the build the manifest announced.
    const auto version = exeVersion(data);
    if (!version)
        return fail(
            "não foi possível ler a versão do arquivo baixado (sem informação de versão); "
            "nada foi alterado");
    if (!versaoMaior(*version, kVersaoAtual))
        return fail("a versão baixada (" + *version + ") não é mais nova que esta (" +
                    std::string(kVersaoAtual) + "); nada foi alterado");
    if (versaoMaior(*version, versao) || versaoMaior(versao, *version))
        return fail("a versão baixada (" + *version + ") não é a anunciada (" + versao +
                    "); nada foi alterado");

    const std::string old = exePath + ".old";
    (void)deps_.files.removeFile(old);
    if (auto r = deps_.exe.move(exePath, old); !r)
        return fail("não foi possível trocar o arquivo: " + r.error().message);
    if (auto r = (*staged)->placeAt(exePath); !r) {
        if (auto back = deps_.exe.move(old, exePath); !back) {
            // Nothing stands at the program's path: neither copy may go.
            (*staged)->keep();
            return fail("não foi possível gravar a versão nova (" + r.error().message +
                        ") nem pôr a anterior de volta (" + back.error().message +
                        "); a versão anterior está em " + old + " e a nova em " +
                        (*staged)->file().path);
        }
        return fail("não foi possível gravar a versão nova: " + r.error().message);
    }
    staged->reset();  // the write handle closes

    // The folder is the player's: what is started is the file held from here on and checked
    // again through that handle, not whatever stands at the path in 1.5 s.
    auto held = deps_.exe.hold(exePath);
    if (!held)
        return fail("não foi possível abrir a versão nova para iniciá-la (" + held.error().message +
                    "); ela fica em " + exePath + " e abre na próxima vez");
    const auto placed = deps_.verifier.check((*held)->file());
    if (!placed || !keyListed(deps_.signerKeys, placed->publicKey))
        return fail("o arquivo da versão nova mudou depois de conferido (" +
                    (placed ? "assinado por " + placed->name : placed.error().message) +
                    "); ele não foi iniciado");

    deps_.state.updateApplied.store(1);
    if (!restart_.joinable())
        restart_ = std::thread([this, exePath, keep = std::shared_ptr<HeldExe>(std::move(*held))] {
            (void)semTerminar("reinício após a atualização", [&] { restart(exePath, keep); });
        });
    return {};
}

void Updater::restart(std::string exePath, std::shared_ptr<HeldExe> held) {
    if (!deps_.pause.wait(1500)) return;
    if (deps_.removeScripts) (void)deps_.removeScripts();
    deps_.sys.releaseSingleInstance();
    (void)deps_.sys.startDetached(exePath, "\"" + exePath + "\"");
    held.reset();  // the new copy's image is mapped: the file may go free
    if (!deps_.pause.wait(6000)) return;
    deps_.endProcess(0);
}

bool isStagedName(std::string_view name, std::string_view exeName) {
    // exeName + "." + 12 hexadecimal digits + ".novo", as ExeFiles::stage names it.
    constexpr std::size_t kDigits = 12;
    // The length is tested first and keeps the later indexing in range: for "app.exe" it must be 7
    // + 1 + 12 + 5 = 25.
    if (name.size() != exeName.size() + 1 + kDigits + 5 ||
        !equalsNoCase(name.substr(0, exeName.size()), exeName) || name[exeName.size()] != '.' ||
        !equalsNoCase(name.substr(name.size() - 5), ".novo"))
        return false;
    // Upper-case digits do not match, so the names written by stage must keep lower-case ones.
    const auto digits = name.substr(exeName.size() + 1, kDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void removeStaged(winapi::FileOps& files, const std::string& exePath) {
    const auto cut = exePath.find_last_of('\\');
    if (cut == std::string::npos) return;
    const std::string folder = exePath.substr(0, cut), exeName = exePath.substr(cut + 1);
    auto listing = files.list(folder, winapi::TreeLimits{}.entries);
    if (!listing) return;
    for (const auto& e : listing->entries)
        if (!e.directory && isStagedName(e.name, exeName))
            (void)files.removeFile(folder + "\\" + e.name);
}

OldExeCleaner::OldExeCleaner(winapi::FileOps& files, std::string exePath, Pause& pause)
    : pause_(pause) {
    // With no thread started, the destructor finds nothing to join.
    if (exePath.empty()) return;
    // A new copy left by an update that died before it was put in place.
    removeStaged(files, exePath);
    // files and pause are captured by reference and must outlive the thread; the path is a copy of
    // its own.
    thread_ = std::thread([&files, &pause, old = exePath + ".old"] {
        (void)semTerminar("remoção da versão antiga", [&] {
            for (int i = 0; i < 10; ++i) {
                // The wait comes before the try, so the first deletion is tried after about one
                // second and the last after about ten.
                if (!pause.wait(1000)) return;
                if (files.removeFile(old)) return;  // removed, or nothing there
            }
        });
    });
}

OldExeCleaner::~OldExeCleaner() {
    // The stop is final and reaches everything that waits on the same Pause, not just this thread.
    pause_.stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace raz::update
