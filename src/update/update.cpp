#include "update/update.hpp"

#include <nlohmann/json.hpp>

#include <chrono>

#include "core/guard.hpp"
#include "core/text.hpp"
#include "update/zip.hpp"
#include "winapi/files.hpp"
#include "winapi/system.hpp"

namespace raz::update {

Result<UpdateInfo> parseManifest(std::string_view body) {
    if (body.size() > kManifestMaxBytes) return fail("manifesto grande demais");
    // In document order, so that of two keys that differ only in case the later one counts.
    const auto doc = nlohmann::ordered_json::parse(body, nullptr, false);
    if (doc.is_discarded()) return fail("manifesto inválido");
    UpdateInfo info;
    if (doc.is_null()) return info;
    if (!doc.is_object()) return fail("manifesto inválido");
    for (const auto& [key, value] : doc.items()) {
        const std::string k = lowerText(key);
        std::string* field = k == "versao"   ? &info.Versao
                             : k == "minima" ? &info.Minima
                             : k == "url"    ? &info.URL
                             : k == "notas"  ? &info.Notas
                                             : nullptr;
        if (!field || value.is_null()) continue;
        if (!value.is_string()) return fail("manifesto inválido: \"" + key + "\" não é texto");
        *field = value.get<std::string>();
    }
    return info;
}

Result<std::string> executableOf(std::string data) {
    if (data.starts_with("MZ")) return data;
    auto zip = ZipArchive::open(data);
    if (!zip) return fail("arquivo baixado inválido");
    for (const auto& e : zip->entries()) {
        if (!isExeName(e.name)) continue;
        return zip->read(e, kDownloadMaxBytes);
    }
    return std::string();
}

bool Pause::wait(std::int64_t ms) {
    std::unique_lock<std::mutex> held(lock_);
    return !signal_.wait_for(held, std::chrono::milliseconds(ms), [this] { return stopped_; });
}

void Pause::stop() {
    {
        const std::lock_guard<std::mutex> held(lock_);
        stopped_ = true;
    }
    signal_.notify_all();
}

Updater::~Updater() {
    d_.pause.stop();
    if (restart_.joinable()) restart_.join();
}

Result<UpdateInfo> Updater::checkUpdate() {
    // Held through the fetch: a second caller waits and then gets the cache.
    const std::lock_guard<std::mutex> held(lock_);
    const std::int64_t now = d_.clock.nowMs();
    if (cache_ && now - cachedAtMs_ < kCacheMs) return *cache_;
    auto reply = d_.ports.http.get(
        {d_.endpoint + std::to_string(d_.clock.nowUnix()), kManifestTotalMs, kManifestMaxBytes});
    if (!reply) return reply.error();
    if (reply->readError) return fail(*reply->readError);
    auto info = parseManifest(reply->body);
    if (!info) return info.error();
    cache_ = *info;
    cachedAtMs_ = d_.clock.nowMs();
    return info;
}

Status Updater::selfUpdate() {
    const std::unique_lock<std::mutex> one(applyLock_, std::try_to_lock);
    if (!one.owns_lock()) return fail("uma atualização já está em andamento");
    if (d_.state.updateApplied.load() != 0)
        return fail("a versão nova já foi instalada; o programa vai reiniciar");

    auto info = checkUpdate();
    if (!info) return fail("sem conexão");
    if (info->URL.empty()) return fail("link de download ausente");

    auto reply = d_.ports.http.get({info->URL, kDownloadTotalMs, kDownloadMaxBytes, true});
    if (!reply) return fail("falha no download");
    if (reply->status != 200) return fail("download " + reply->statusLine);
    if (reply->readError) return fail("download incompleto");

    auto exe = executableOf(std::move(reply->body));
    if (!exe) return exe.error();
    if (exe->size() < kMinExeBytes || !exe->starts_with("MZ"))
        return fail("o pacote não tem o programa");
    return replace(*exe);
}

// Nothing moves before the new file is written and its signature is known to come from the
// publisher of the running copy; any failure after the first move puts the running
// executable back under its own name.
Status Updater::replace(const std::string& data) {
    const std::string exePath = d_.sys.exePath();
    if (exePath.empty()) return fail("não foi possível saber onde o programa está");

    auto running = d_.ports.verifier.check({exePath});
    if (!running)
        return fail(
            "esta cópia do programa não tem uma assinatura digital válida e por isso não se "
            "atualiza sozinha (" +
            running.error().message + "); baixe a versão nova pela página de download");

    auto staged = d_.ports.exe.stage(exePath, data);
    if (!staged) return fail("não consegui gravar a versão nova: " + staged.error().message);
    auto fresh = d_.ports.verifier.check((*staged)->file());
    if (!fresh)
        return fail("a versão baixada não tem uma assinatura digital válida (" +
                    fresh.error().message + "); nada foi alterado");
    if (!fresh->samePublisher(*running))
        return fail("a versão baixada foi assinada por outro editor (" + fresh->name +
                    "), não pelo editor deste programa; nada foi alterado");

    const std::string old = exePath + ".old";
    (void)d_.files.removeFile(old);
    if (auto r = d_.ports.exe.move(exePath, old); !r)
        return fail("não consegui trocar o arquivo: " + r.error().message);
    if (auto r = (*staged)->placeAt(exePath); !r) {
        (void)d_.ports.exe.move(old, exePath);
        return fail("não consegui gravar a versão nova: " + r.error().message);
    }
    staged->reset();

    d_.state.updateApplied.store(1);
    if (!restart_.joinable())
        restart_ = std::thread([this, exePath] {
            (void)semTerminar("reinício após a atualização", [&] { restart(exePath); });
        });
    return {};
}

void Updater::restart(std::string exePath) {
    if (!d_.pause.wait(1500)) return;
    if (d_.removeScripts) (void)d_.removeScripts();
    d_.sys.releaseSingleInstance();
    (void)d_.sys.startDetached(exePath, "\"" + exePath + "\"");
    if (!d_.pause.wait(6000)) return;
    d_.ports.endProcess(0);
}

OldExeCleaner::OldExeCleaner(winapi::FileOps& files, std::string exePath, Pause& pause)
    : pause_(pause) {
    if (exePath.empty()) return;
    thread_ = std::thread([&files, &pause, old = exePath + ".old"] {
        (void)semTerminar("remoção da versão antiga", [&] {
            for (int i = 0; i < 10; ++i) {
                if (!pause.wait(1000)) return;
                if (files.removeFile(old)) return;  // removed, or nothing there
            }
        });
    });
}

OldExeCleaner::~OldExeCleaner() {
    pause_.stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace raz::update
