// The update: version order, the manifest and its cache, the ZIP package, the routes, and
// every step of the self-replacement over the fakes, failures first: whatever fails, the
// running executable stays under its own name, byte for byte, and nothing is left beside it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "fakes/fake_clock.hpp"
#include "fakes/fake_files.hpp"
#include "fakes/fake_system.hpp"
#include "fakes/fake_update.hpp"
#include "fakes/zip_builder.hpp"
#include "obf/hidden.hpp"
#include "server/frame.hpp"
#include "update/module.hpp"
#include "update/version.hpp"
#include "update/zip.hpp"

namespace raz::update {
namespace {

using fakes::fakeExe;

TEST(VersaoMaior, ComparesNumberByNumber) {
    struct Case {
        const char* a;
        const char* b;
        bool greater;
    } cases[] = {
        {"1.1.10", "1.1.3", true},
        {"1.1.3", "1.1.3", false},
        {"1.1", "1.1.3", false},
        {"1.10", "1.9", true},
        {"1.1.3.0", "1.1.3", false},
        {"1.1.3", "1.1.3.0", false},
        {"1.1.3.1", "1.1.3", true},
        {"1.2", "1.1.3", true},
        {" 1.2.0\n", "1.1.3", true},
        {"1.1.3-beta", "1.1.0", false},
        {"1.1.3-beta", "1.0.9", true},  // the part reads as 0
        {"+2", "1.9", true},
        {"-1", "0", false},
        {"", "0.0", false},
        {"1..2", "1.0.1", true},
        {"99999999999999999999", "9", true},
        {"1.x.5", "1.0.4", true},
        {"0.0.1", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(versaoMaior(c.a, c.b), c.greater) << '"' << c.a << "\" > \"" << c.b << '"';
}

TEST(ExeVersion, IsTheFixedFileInfoOfTheFirstVersionBlock) {
    EXPECT_EQ(exeVersion(fakeExe("", 4096, {{1, 2, 3, 4}})), "1.2.3.4");
    EXPECT_EQ(exeVersion(fakeExe("x", 4096, {{65535, 0, 0, 65535}})), "65535.0.0.65535");
    EXPECT_EQ(exeVersion(fakeExe("", 4096)), std::nullopt);
    // Cut inside the fixed part, or a key without the fixed part's signature after it.
    const std::string block = fakes::versionBlock({1, 2, 0, 0});
    EXPECT_EQ(exeVersion("MZ" + block.substr(0, block.size() - 1)), std::nullopt);
    std::string unsigned_ = "MZ" + block;
    unsigned_[2 + 40] ^= 1;
    EXPECT_EQ(exeVersion(unsigned_), std::nullopt);
    // The key's text alone before the real block (as in this program's own bytes) is passed by.
    EXPECT_EQ(exeVersion("MZ" + block.substr(6, 32) + "1.1.3" + block), "1.2.0.0");
}

TEST(Manifest, KeysWithoutCaseMissingOnesEmptyAndOnlyTextsAccepted) {
    auto m = parseManifest(R"({"VERSAO":"1.2.0","Url":"http://x/a.exe","notas":"n","extra":[1]})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Versao, "1.2.0");
    EXPECT_EQ(m->URL, "http://x/a.exe");
    EXPECT_EQ(m->Notas, "n");
    EXPECT_EQ(m->Minima, "");
    // Of two spellings of one key, the later one counts; null leaves a key empty.
    auto twice = parseManifest(R"({"versao":"1","Versao":"2","minima":null})");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->Versao, "2");
    EXPECT_TRUE(parseManifest("null"));
    for (const char* bad : {"", "{", "[1]", "\"1.2\"", R"({"versao":1.2})", R"({"url":{}})"})
        EXPECT_FALSE(parseManifest(bad)) << bad;
    EXPECT_FALSE(parseManifest(std::string(kManifestMaxBytes + 1, ' ')));
}

TEST(Endpoint, IsTheLoopbackServerOfTheTestsAndNotStoredAsText) {
    EXPECT_EQ(obf::updateEndpoint(), "http://127.0.0.1:47821/manifesto?ts=");
    EXPECT_EQ(obf::updateEndpoint().size(), 36u);
    constexpr auto stored = obf::hide("abc");
    EXPECT_NE(std::string(stored.begin(), stored.end()), "abc");
    EXPECT_EQ(obf::reveal(stored), "abc");
}

TEST(Zip, FindsTheFirstExeAndReadsStoredAndDeflatedEntries) {
    const std::string exe = fakeExe("SIG:RAZ;", 3 << 20);
    const auto zip = fakes::buildZip({{"leia-me.txt", "olá"},
                                      {"bin.exe/", ""},
                                      {"bin/NEW.EXE", exe},
                                      {"outro.exe", "MZ segundo", 0}});
    auto picked = executableOf(zip);
    ASSERT_TRUE(picked) << picked.error().message;
    EXPECT_EQ(*picked, exe);

    auto archive = ZipArchive::open(zip);
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->entries().size(), 4u);
    auto stored = archive->read(archive->entries()[3], 100);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, "MZ segundo");
    // The limit is checked before anything is inflated.
    EXPECT_EQ(archive->read(archive->entries()[2], exe.size() - 1).error().message,
              "zip: entrada grande demais");

    auto none = executableOf(fakes::buildZip({{"leia-me.txt", "sem programa"}}));
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, "");
}

TEST(Zip, RefusesDamagedArchivesWithItsOwnErrors) {
    const std::string exe = fakeExe("SIG:RAZ;", 4096);
    auto cut = [](std::string zip) { return zip.substr(0, zip.size() - 10); };
    struct Case {
        const char* what;
        std::string data;
        const char* error;
    } cases[] = {
        {"not a zip", "PK\x03\x04 nada", "arquivo baixado inválido"},
        {"cut short", cut(fakes::buildZip({{"a.exe", exe}})), "arquivo baixado inválido"},
        {"bzip2", fakes::buildZip({{"a.exe", exe, 12}}), "zip: método de compressão não suportado"},
        {"encrypted", fakes::buildZip({{"a.exe", exe, 8, {}, {}, 1}}),
         "zip: entrada cifrada não suportada"},
        {"wrong checksum", fakes::buildZip({{"a.exe", exe, 8, 1234u}}),
         "zip: soma de verificação não confere"},
        {"longer than said", fakes::buildZip({{"a.exe", exe, 8, {}, 100u}}),
         "zip: dados compactados inválidos"},
        {"shorter than said", fakes::buildZip({{"a.exe", exe, 8, {}, 5000u}}),
         "zip: dados compactados inválidos"},
        {"stored, sizes differ", fakes::buildZip({{"a.exe", exe, 0, {}, 10u}}),
         "zip: formato inválido"},
        {"a size no deflate stream can reach",
         fakes::buildZip({{"a.exe", "MZ", 8, {}, 100u << 20}}), "zip: formato inválido"},
    };
    for (const auto& c : cases) {
        auto r = executableOf(c.data);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().message, c.error) << c.what;
    }
}

TEST(Zip, ExeNames) {
    for (const char* yes : {"a.exe", "bin/NEW.EXE", "x.y.Exe", "dir\\p.exe", ".exe"})
        EXPECT_TRUE(isExeName(yes)) << yes;
    for (const char* no : {"a.exe/", "a.exe/b", "a.exe\\b", "exe", "a.exe.txt", "a.ex", ""})
        EXPECT_FALSE(isExeName(no)) << no;
}

// The program's side of an update: a running executable on the fake disk, the fakes of the
// Windows services and the three routes.
class UpdateTest : public ::testing::Test {
  public:
    const std::string exePath = "C:\\Programas\\RAZ\\RAZ Edevuradov.exe";
    const std::string running = fakeExe("SIG:RAZ Editora;", (1 << 20) + 17);
    fakes::FakeClock clock;
    fakes::FakeSystem sys;
    fakes::FakeFiles disk;
    fakes::FakeHttp http;
    fakes::FakeVerifier verifier{disk};
    fakes::FakeExeFiles exeFiles{disk};
    std::atomic<int> ended{-1};
    ProcessState state;
    std::atomic<int> scriptsRemoved{0};
    fakes::InstantPause pause;
    std::unique_ptr<Updater> updater;

    // What the servers answer: the manifest, and the download at "http://dl/".
    std::string manifest = R"({"versao":"1.2.0","url":"http://dl/novo.exe","notas":"Melhorias"})";
    std::optional<HttpReply> download;

    void SetUp() override { fresh(); }
    // The machine as a test starts it: the running copy alone on disk, a newer signed copy on
    // the download server, nothing cached.
    void fresh() {
        sys.exe = exePath;
        disk.file(exePath, running);
        (void)disk.removeFile(exePath + ".old");
        exeFiles.writeFails = exeFiles.moveFails = exeFiles.placeFails = "";
        manifest = R"({"versao":"1.2.0","url":"http://dl/novo.exe","notas":"Melhorias"})";
        download =
            HttpReply{200, "200 OK", fakeExe("SIG:RAZ Editora;", 2 << 20, {{1, 2, 0, 0}}), {}};
        exeFiles.backFails = "";
        exeFiles.exePath = exePath;
        http.answer = [this](const HttpGet& r) -> Result<HttpReply> {
            if (r.url.starts_with("http://dl/")) {
                if (!download) return fail("conexão recusada");
                return *download;
            }
            if (manifest.empty()) return fail("conexão recusada");
            return HttpReply{200, "200 OK", manifest, {}};
        };
        updater = std::make_unique<Updater>(deps(pause, [this] {
            ++scriptsRemoved;
            return Status{};
        }));
    }

    UpdaterDeps deps(Pause& waits, std::function<Status()> removeScripts) {
        return {http,
                verifier,
                exeFiles,
                [this](int code) { ended = code; },
                sys,
                disk,
                clock,
                state,
                std::move(removeScripts),
                "http://127.0.0.1:47821/manifesto?ts=",
                waits,
                {"KEY:RAZ Editora", "KEY:RAZ Editora 2027"}};
    }

    // The disk beside the executable: only the executable itself, unchanged.
    void expectUntouched(const std::string& why) {
        EXPECT_EQ(disk.read(exePath), running) << why;
        EXPECT_FALSE(disk.exists(exePath + ".old")) << why;
        for (int i = 1; i <= exeFiles.staged; ++i)
            EXPECT_FALSE(disk.exists(exePath + "." + std::to_string(i) + ".novo")) << why;
        EXPECT_EQ(state.updateApplied.load(), 0) << why;
        EXPECT_TRUE(sys.started.empty()) << why;
    }
    std::string applyError() {
        auto r = updater->selfUpdate();
        return r ? "ok" : r.error().message;
    }
};

TEST_F(UpdateTest, CheckAsksTheEndpointWithTheTimeAndCachesFor240Seconds) {
    auto m = updater->checkUpdate();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Versao, "1.2.0");
    ASSERT_EQ(http.calls().size(), 1u);
    EXPECT_EQ(http.calls()[0].url, "http://127.0.0.1:47821/manifesto?ts=1700000000");
    EXPECT_EQ(http.calls()[0].totalMs, 8000);

    clock.advance(239'999);
    EXPECT_TRUE(updater->checkUpdate());
    EXPECT_EQ(http.calls().size(), 1u);
    clock.advance(1);
    manifest = R"({"versao":"1.3.0"})";
    EXPECT_EQ(updater->checkUpdate()->Versao, "1.3.0");
    EXPECT_EQ(http.calls().size(), 2u);

    // A failure is returned, never the stale manifest; the cache stays for when it is fresh.
    clock.advance(240'000);
    manifest = "";
    EXPECT_FALSE(updater->checkUpdate());
    manifest = "<html>nada</html>";
    EXPECT_EQ(updater->checkUpdate().error().message, "manifesto inválido");
    // The status is not looked at: a body that decodes is the manifest.
    http.answer = [](const HttpGet&) -> Result<HttpReply> {
        return HttpReply{404, "404 Not Found", R"({"versao":"9"})", {}};
    };
    EXPECT_EQ(updater->checkUpdate()->Versao, "9");
}

TEST_F(UpdateTest, ConcurrentChecksWaitForTheOneInFlightAndShareItsAnswer) {
    std::atomic<int> inFlight{0}, most{0};
    http.answer = [&](const HttpGet&) -> Result<HttpReply> {
        most = std::max(most.load(), ++inFlight);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        --inFlight;
        return HttpReply{200, "200 OK", manifest, {}};
    };
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) callers.emplace_back([&] { EXPECT_TRUE(updater->checkUpdate()); });
    for (auto& t : callers) t.join();
    EXPECT_EQ(http.calls().size(), 1u);
    EXPECT_EQ(most.load(), 1);
}

TEST_F(UpdateTest, EveryFailureLeavesTheRunningExecutableAsItWas) {
    const std::string small = fakeExe("SIG:RAZ Editora;", (1 << 20) - 1);
    struct Case {
        const char* what;
        std::function<void(UpdateTest&)> arrange;
        std::string error;
    } cases[] = {
        {"no manifest", [](UpdateTest& t) { t.manifest = ""; }, "sem conexão"},
        {"no url", [](UpdateTest& t) { t.manifest = R"({"versao":"2"})"; },
         "link de download ausente"},
        {"transport", [](UpdateTest& t) { t.download.reset(); }, "falha no download"},
        {"404",
         [](UpdateTest& t) {
             t.download = HttpReply{404, "404 Not Found", "", {}};
         },
         "download 404 Not Found"},
        {"cut off", [](UpdateTest& t) { t.download->readError = "tempo esgotado"; },
         "download incompleto"},
        {"html page", [](UpdateTest& t) { t.download->body = "<html>"; },
         "arquivo baixado inválido"},
        {"small exe", [&](UpdateTest& t) { t.download->body = small; },
         "o pacote não tem o programa"},
        {"zip without exe",
         [](UpdateTest& t) {
             t.download->body = fakes::buildZip({{"leia.txt", "x"}});
         },
         "o pacote não tem o programa"},
        {"zip with a small exe",
         [&](UpdateTest& t) {
             t.download->body = fakes::buildZip({{"a.exe", small}});
         },
         "o pacote não tem o programa"},
        {"exe without MZ",
         [](UpdateTest& t) {
             t.download->body = fakes::buildZip({{"a.exe", std::string(2 << 20, 'x')}});
         },
         "o pacote não tem o programa"},
        {"damaged zip entry",
         [](UpdateTest& t) {
             t.download->body =
                 fakes::buildZip({{"a.exe", fakeExe("SIG:RAZ Editora;", 2 << 20), 8, 7u}});
         },
         "zip: soma de verificação não confere"},
        {"running copy unsigned",
         [](UpdateTest& t) { t.disk.file(t.exePath, fakeExe("", 2 << 20)); },
         "esta cópia do programa não tem uma assinatura digital válida e por isso não se atualiza "
         "sozinha (sem assinatura digital); baixe a versão nova pela página de download"},
        {"download unsigned", [](UpdateTest& t) { t.download->body = fakeExe("", 2 << 20); },
         "a versão baixada não tem uma assinatura digital válida (sem assinatura digital); nada "
         "foi alterado"},
        {"download tampered",
         [](UpdateTest& t) { t.download->body = fakeExe("BAD:RAZ Editora;", 2 << 20); },
         "a versão baixada não tem uma assinatura digital válida (o arquivo foi alterado depois de "
         "assinado); nada foi alterado"},
        {"another publisher",
         [](UpdateTest& t) {
             t.download->body = fakeExe("SIG:Outra Editora;", 2 << 20, {{1, 2, 0, 0}});
         },
         "a versão baixada foi assinada por outro editor (Outra Editora), não pelo editor deste "
         "programa; nada foi alterado"},
        {"revoked certificate",
         [](UpdateTest& t) {
             t.download->body = fakeExe("REV:RAZ Editora;", 2 << 20, {{1, 2, 0, 0}});
         },
         "a versão baixada não tem uma assinatura digital válida (certificado revogado); nada foi "
         "alterado"},
        {"revocation cannot be checked",
         [](UpdateTest& t) {
             t.download->body = fakeExe("OFF:RAZ Editora;", 2 << 20, {{1, 2, 0, 0}});
         },
         "a versão baixada não tem uma assinatura digital válida (não foi possível confirmar que "
         "o certificado não foi revogado (sem acesso ao servidor de revogação)); nada foi "
         "alterado"},
        {"an older build",
         [](UpdateTest& t) {
             t.manifest = R"({"versao":"1.0.0","url":"http://dl/velho.exe"})";
             t.download->body = fakeExe("SIG:RAZ Editora;", 2 << 20, {{1, 0, 0, 0}});
         },
         "a versão baixada (1.0.0.0) não é mais nova que esta (1.1.3); nada foi alterado"},
        {"the same build",
         [](UpdateTest& t) {
             t.download->body = fakeExe("SIG:RAZ Editora;", 2 << 20, {{1, 1, 3, 0}});
         },
         "a versão baixada (1.1.3.0) não é mais nova que esta (1.1.3); nada foi alterado"},
        {"not the announced build",
         [](UpdateTest& t) {
             t.download->body = fakeExe("SIG:RAZ Editora;", 2 << 20, {{1, 3, 0, 0}});
         },
         "a versão baixada (1.3.0.0) não é a anunciada (1.2.0); nada foi alterado"},
        {"no version resource",
         [](UpdateTest& t) { t.download->body = fakeExe("SIG:RAZ Editora;", 2 << 20); },
         "não foi possível ler a versão do arquivo baixado (sem informação de versão); nada foi "
         "alterado"},
        {"disk full",
         [](UpdateTest& t) { t.exeFiles.writeFails = "Espaço insuficiente no disco."; },
         "não foi possível gravar a versão nova: Espaço insuficiente no disco."},
        {"cannot move aside", [](UpdateTest& t) { t.exeFiles.moveFails = "Acesso negado."; },
         "não foi possível trocar o arquivo: Acesso negado."},
        {"cannot put in place", [](UpdateTest& t) { t.exeFiles.placeFails = "Acesso negado."; },
         "não foi possível gravar a versão nova: Acesso negado."},
        {"no path", [](UpdateTest& t) { t.sys.exe = ""; },
         "não foi possível saber onde o programa está"},
    };
    for (const auto& c : cases) {
        fresh();
        c.arrange(*this);
        const std::string before = disk.read(exePath).value_or("");
        EXPECT_EQ(applyError(), c.error) << c.what;
        if (c.error.starts_with("esta cópia")) {
            EXPECT_EQ(disk.read(exePath), before);
            continue;
        }
        expectUntouched(c.what);
    }
}

TEST_F(UpdateTest, AppliedUpdatePutsTheNewCopyInPlaceAndRestartsIntoIt) {
    // A ZIP whose executable sits in a folder, its name in capitals; an old ".old" goes first.
    const std::string fresh = fakeExe("SIG:RAZ Editora;", 3 << 20, {{1, 2, 0, 0}});
    download->body = fakes::buildZip({{"LEIA-ME.txt", "notas"}, {"bin/NEW.EXE", fresh}});
    disk.file(exePath + ".old", "de uma atualização anterior");

    ASSERT_EQ(applyError(), "ok");
    EXPECT_EQ(disk.read(exePath), fresh);
    EXPECT_EQ(disk.read(exePath + ".old"), running);
    EXPECT_FALSE(disk.exists(exePath + ".1.novo"));
    EXPECT_EQ(state.updateApplied.load(), 1);
    // The download: 300 s in all, at most 200 MiB, its body only for a 200.
    const auto dl = http.calls().back();
    EXPECT_EQ(dl.url, "http://dl/novo.exe");
    EXPECT_EQ(dl.totalMs, 300000);
    EXPECT_EQ(dl.maxBytes, 209715200u);
    EXPECT_TRUE(dl.bodyOnlyOn200);
    // The new file was checked through its handle, the running one by its path, and the placed
    // file again through the handle it is held by until the new copy has started.
    ASSERT_EQ(verifier.checked.size(), 3u);
    EXPECT_EQ(verifier.checked[0].path, exePath);
    EXPECT_NE(verifier.checked[1].handle, nullptr);
    EXPECT_EQ(verifier.checked[2].path, exePath);
    EXPECT_NE(verifier.checked[2].handle, nullptr);
    EXPECT_EQ(exeFiles.held, std::vector<std::string>{exePath});

    // Once scheduled, a second apply does not start over.
    EXPECT_EQ(applyError(), "a versão nova já foi instalada; o programa vai reiniciar");

    for (int i = 0; i < 500 && ended.load() < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    updater.reset();
    EXPECT_EQ(ended.load(), 0);
    EXPECT_EQ(pause.waits(), (std::vector<std::int64_t>{1500, 6000}));
    EXPECT_EQ(scriptsRemoved.load(), 1);
    EXPECT_FALSE(sys.singleHeld);
    ASSERT_EQ(sys.started.size(), 1u);
    EXPECT_EQ(sys.started[0].first, exePath);
    EXPECT_EQ(sys.started[0].second, "\"" + exePath + "\"");
}

// A program watching the player's folder may swap the file once it is in place: the copy that
// would start is checked again through the handle that holds it, and a swapped one never
// starts.
TEST_F(UpdateTest, AFileSwappedAfterItsPlacingIsNeverStarted) {
    const struct {
        std::optional<std::string> swapIn;
        std::string holdFails;
        std::string error;
    } cases[] = {
        {fakeExe("SIG:Outro Editor;", 2 << 20, {{1, 2, 0, 0}}), "",
         "o arquivo da versão nova mudou depois de conferido (assinado por Outro Editor); ele "
         "não foi iniciado"},
        {fakeExe("nada", 2 << 20), "",
         "o arquivo da versão nova mudou depois de conferido (sem assinatura digital); ele não "
         "foi iniciado"},
        {std::nullopt, "Acesso negado.",
         "não foi possível abrir a versão nova para iniciá-la (Acesso negado.); ela fica em " +
             exePath + " e abre na próxima vez"},
    };
    for (const auto& c : cases) {
        fresh();
        exeFiles.swapIn = c.swapIn;
        exeFiles.holdFails = c.holdFails;
        EXPECT_EQ(applyError(), c.error);
        EXPECT_TRUE(sys.started.empty()) << c.error;
        EXPECT_EQ(state.updateApplied.load(), 0) << c.error;
    }
}

// The signer is known by its public key alone: a certificate of the same name from another
// authority, or from the same one with another key, is another publisher.
TEST_F(UpdateTest, ASignerWhoseKeyIsNotListedIsAnotherPublisherWhateverItsNames) {
    for (const char* signer : {"SIG:RAZ Editora@Outra Autoridade#KEY:de outro;",
                               "SIG:RAZ Editora#KEY:de outro;", "SIG:RAZ Editora#;"}) {
        fresh();
        download->body = fakeExe(signer, 2 << 20, {{1, 2, 0, 0}});
        EXPECT_EQ(applyError(),
                  "a versão baixada foi assinada por outro editor (RAZ Editora), não pelo editor "
                  "deste programa; nada foi alterado")
            << signer;
        expectUntouched(signer);
    }
}

TEST_F(UpdateTest, ARenewedCertificateFromARenamedAuthorityIsTheSamePublisher) {
    download->body = fakeExe("SIG:RAZ Editora@Nova Autoridade;", 2 << 20, {{1, 2, 0, 0}});
    EXPECT_EQ(applyError(), "ok");
}

// The next key, listed a release ahead, takes over without a break.
TEST_F(UpdateTest, TheNextListedKeyIsThePublisherToo) {
    download->body = fakeExe("SIG:RAZ Editora Nova@Nova Autoridade#KEY:RAZ Editora 2027;", 2 << 20,
                             {{1, 2, 0, 0}});
    EXPECT_EQ(applyError(), "ok");
}

TEST_F(UpdateTest, ARollbackThatFailsKeepsBothCopiesAndSaysWhere) {
    exeFiles.placeFails = "Acesso negado.";
    exeFiles.backFails = "O arquivo está em uso.";
    EXPECT_EQ(applyError(),
              "não foi possível gravar a versão nova (Acesso negado.) nem pôr a "
              "anterior de volta (O arquivo está em uso.); a versão anterior está "
              "em " +
                  exePath + ".old e a nova em " + exePath + ".1.novo");
    EXPECT_EQ(disk.read(exePath + ".old"), running);
    EXPECT_EQ(disk.read(exePath + ".1.novo"), download->body);
    EXPECT_EQ(state.updateApplied.load(), 0);
}

TEST_F(UpdateTest, OldExecutableIsRemovedOnceThereAndRetriedWhileItIsHeld) {
    // The pauses do not wait, so the cleaner has made all its tries by the time it is joined
    // at the end of its scope; the disk is looked at only then.
    disk.file(exePath + ".old", "velho");
    disk.refuse(exePath + ".old");  // the old process still runs from it
    fakes::InstantPause held;
    { const OldExeCleaner cleaner(disk, exePath, held); }
    EXPECT_EQ(held.waits(), std::vector<std::int64_t>(10, 1000));  // ten tries, then it gives up
    EXPECT_TRUE(disk.exists(exePath + ".old"));

    fakes::FakeFiles other;
    other.file(exePath + ".old", "velho");
    fakes::InstantPause once;
    { const OldExeCleaner cleaner(other, exePath, once); }
    EXPECT_EQ(once.waits().size(), 1u);
    EXPECT_FALSE(other.exists(exePath + ".old"));

    fakes::InstantPause none;
    { const OldExeCleaner cleaner(other, "", none); }  // no path: nothing started
    EXPECT_TRUE(none.waits().empty());
}

// A new copy that an update which died left beside the executable goes at the next start;
// nothing else of the folder does.
TEST_F(UpdateTest, LeftoverNewCopiesAreRemovedAtStart) {
    const std::string left = exePath + ".0123456789ab.novo";
    const char* kept[] = {".0123456789ab.novo.txt", ".0123456789AZ.novo", ".1.novo", ".novo",
                          ".0123456789abc.novo"};
    disk.file(left, "morta");
    for (const char* k : kept) disk.file(exePath + k, "outro");
    fakes::InstantPause once;
    { const OldExeCleaner cleaner(disk, exePath, once); }
    EXPECT_FALSE(disk.exists(left));
    for (const char* k : kept) EXPECT_TRUE(disk.exists(exePath + k)) << k;
    EXPECT_EQ(disk.read(exePath), running);
    EXPECT_TRUE(isStagedName("raz edevuradov.EXE.00aaff00aaff.NOVO", "RAZ Edevuradov.exe"));
}

// The update's own threads: one that throws (here its first wait) is noted and ends; the
// program is not ended, neither by the exception nor by the restart it did not reach.
TEST_F(UpdateTest, AnUpdateThreadThatThrowsIsNotedAndEndsAlone) {
    struct ThrowingPause final : update::Pause {
        bool wait(std::int64_t) override { throw std::runtime_error("relógio quebrado"); }
    };
    ThrowingPause broken;
    ::testing::internal::CaptureStderr();
    disk.file(exePath + ".old", "velho");
    { const OldExeCleaner cleaner(disk, exePath, broken); }
    updater = std::make_unique<Updater>(deps(broken, nullptr));
    ASSERT_EQ(applyError(), "ok");
    updater.reset();  // joins the restart thread
    const std::string noted = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(noted.find("remoção da versão antiga: relógio quebrado"), std::string::npos) << noted;
    EXPECT_NE(noted.find("reinício após a atualização: relógio quebrado"), std::string::npos)
        << noted;
    EXPECT_EQ(ended.load(), -1);
    EXPECT_TRUE(sys.started.empty());
}

class UpdateRoutesTest : public UpdateTest {
  protected:
    server::Frame frame{state, clock, sys, [] { return server::json::object(); }};
    server::Router router;
    void SetUp() override {
        UpdateTest::SetUp();
        state.token = "0123456789abcdef0123456789abcdef";
        server::Routes routes{router, frame};
        registerUpdateAPI(routes, *updater, sys);
    }
    std::string call(const std::string& path) {
        server::Request req;
        req.path = path;
        req.headers.emplace_back("X-Token", state.token);
        server::Response res;
        router.dispatch(req, res);
        EXPECT_EQ(res.status, 200);
        return res.body;
    }
};

TEST_F(UpdateRoutesTest, UpdateSaysWhetherANewerAndAForcedVersionExist) {
    struct Case {
        const char* manifest;
        const char* reply;
    } cases[] = {
        {R"({"versao":"1.1.10","notas":"n"})",
         R"({"atual":"1.1.3","versao":"1.1.10","notas":"n","update":true,"forced":false})"},
        {R"({"versao":"1.1.3"})",
         R"({"atual":"1.1.3","versao":"1.1.3","notas":"","update":false,"forced":false})"},
        {R"({"versao":"1.1"})",
         R"({"atual":"1.1.3","versao":"1.1","notas":"","update":false,"forced":false})"},
        {R"({"versao":"1.2","minima":"1.2"})",
         R"({"atual":"1.1.3","versao":"1.2","notas":"","update":true,"forced":true})"},
        {R"({"versao":"1.2","minima":"1.1.3"})",
         R"({"atual":"1.1.3","versao":"1.2","notas":"","update":true,"forced":false})"},
        {R"({"versao":"<b>&"})",
         R"({"atual":"1.1.3","versao":"\u003cb\u003e\u0026","notas":"","update":false,"forced":false})"},
        {"", R"({"atual":"1.1.3"})"},
    };
    for (const auto& c : cases) {
        manifest = c.manifest;
        clock.advance(kCacheMs);
        EXPECT_EQ(call("/api/update"), std::string(c.reply) + "\n") << c.manifest;
    }
}

// The manifest's address opens only when it is https, and then as the player (the desktop's
// shell), never through our own elevated ShellExecute; otherwise the page gets it to show.
TEST_F(UpdateRoutesTest, OpenHandsOnlyHttpsAddressesToTheDesktopsShell) {
    struct Case {
        const char* url;
        bool opened;
    } cases[] = {{"https://x/baixar", true},
                 {"HTTPS://x/", true},
                 {"http://x/", false},
                 {"https://x/a b", false},
                 {"https://", false},
                 {"httpsx://x", false},
                 {"file:///C:/Windows/System32/calc.exe", false},
                 {"", false}};
    for (const auto& c : cases) {
        manifest = std::string(R"({"url":")") + c.url + "\"}";
        clock.advance(kCacheMs);
        sys.userOpened.clear();
        const std::string reply = call("/api/update/open");
        EXPECT_EQ(sys.userOpened.size(), c.opened ? 1u : 0u) << c.url;
        if (c.opened) {
            EXPECT_EQ(sys.userOpened[0], c.url);
            EXPECT_EQ(reply, "{\"ok\":true}\n");
        } else {
            const auto j = nlohmann::json::parse(reply);
            EXPECT_EQ(j["ok"], false) << reply;
            EXPECT_EQ(j["endereco"], c.url);
        }
    }
    EXPECT_TRUE(sys.shellCalls.empty());
    manifest = R"({"url":"https://x/baixar"})";
    clock.advance(kCacheMs);
    sys.userOpenOk = false;
    const auto j = nlohmann::json::parse(call("/api/update/open"));
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["endereco"], "https://x/baixar");
    EXPECT_EQ(j["error"], "Não foi possível abrir o navegador. Copie o endereço: https://x/baixar");
    manifest = "";
    clock.advance(kCacheMs);
    EXPECT_EQ(call("/api/update/open"), "{\"ok\":false}\n");
}

TEST_F(UpdateRoutesTest, ApplyAnswersOkOrTheError) {
    download = HttpReply{404, "404 Not Found", "", {}};
    EXPECT_EQ(call("/api/update/apply"), "{\"ok\":false,\"error\":\"download 404 Not Found\"}\n");
    download = HttpReply{200, "200 OK", fakeExe("SIG:RAZ Editora;", 2 << 20, {{1, 2, 0, 0}}), {}};
    EXPECT_EQ(call("/api/update/apply"), "{\"ok\":true}\n");
}

}  // namespace
}  // namespace raz::update
