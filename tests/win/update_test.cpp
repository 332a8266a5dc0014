// The update's Windows side under Wine: WinHTTP against a loopback server of the test (the
// program's own total time limit against replies that trickle or stall, redirects, status
// lines, the body cap) and the executable's moves on real files (written beside it, held open,
// deleted when dropped, renamed through the handle). WinVerifyTrust with signed files runs in
// tests/e2e/update.test.mjs, where osslsigncode signs them; here only an unsigned file.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "fakes/zip_builder.hpp"
#include "update/update.hpp"
#include "update/win32/update.hpp"
#include "win/host.hpp"

namespace raz::update::win32 {
namespace {

using winapi::win32::longPath;
using winapi::win32::u8;
using Ms = std::chrono::milliseconds;

class RealHttpTest : public ::testing::Test {
  protected:
    httplib::Server server;
    std::string package;  // a ZIP holding a 2 MiB executable, for /pacote.zip
    std::thread thread;
    int port = 0;
    RealHttp http;

    void SetUp() override {
        server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"versao\":\"1.2\"}", "application/json");
        });
        server.Get("/gone", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("nada", "text/plain");
        });
        server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/ok");
        });
        server.Get("/pacote.zip", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(package, "application/zip");
        });
        server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(300000, 'x'), "application/octet-stream");
        });
        // A byte every 100 ms for 3 s.
        server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                for (int i = 0; i < 30; ++i) {
                    std::this_thread::sleep_for(Ms(100));
                    if (!sink.write(" ", 1)) return false;
                }
                sink.done();
                return true;
            });
        });
        // The headers, then silence for 3 s.
        server.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                sink.write("{", 1);
                std::this_thread::sleep_for(Ms(3000));
                sink.done();
                return true;
            });
        });
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(Ms(10));
    }
    void TearDown() override {
        server.stop();
        thread.join();
    }
    std::string url(const char* path) { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

TEST_F(RealHttpTest, StatusLinesBodiesRedirectsAndTheCap) {
    auto ok = http.get({url("/ok?ts=1"), 5000, 1 << 20});
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "{\"versao\":\"1.2\"}");

    auto moved = http.get({url("/moved"), 5000, 1 << 20});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->body, "{\"versao\":\"1.2\"}");

    // The manifest reads the body whatever the status; a download does not.
    auto gone = http.get({url("/gone"), 5000, 1 << 20});
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->statusLine, "404 Not Found");
    EXPECT_EQ(gone->body, "nada");
    EXPECT_EQ(http.get({url("/gone"), 5000, 1 << 20, true})->body, "");

    auto big = http.get({url("/big"), 5000, 100000, true});
    ASSERT_TRUE(big);
    EXPECT_EQ(big->body.size(), 100000u);
    EXPECT_FALSE(big->readError);

    // Nobody listening: a transport failure.
    server.stop();
    EXPECT_FALSE(http.get({url("/ok"), 5000, 1 << 20}));
}

TEST_F(RealHttpTest, TheTotalLimitCutsOffRepliesThatTrickleOrStall) {
    for (const char* path : {"/trickle", "/stall"}) {
        const auto t0 = std::chrono::steady_clock::now();
        auto r = http.get({url(path), 1500, 1 << 20});
        const auto took =
            std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - t0).count();
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->readError.value_or(""), "tempo esgotado") << path;
        EXPECT_LT(took, 3000) << path;
        std::printf("%s cut off after %lld ms (limit 1500)\n", path, static_cast<long long>(took));
    }
}

class RealExeFilesTest : public ::testing::Test {
  protected:
    std::string dir, exe;
    RealExeFiles files;
    void SetUp() override {
        wchar_t buf[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, buf);
        dir = u8(std::wstring_view(buf, n)) + "raz-update-" + std::to_string(GetTickCount64());
        ASSERT_TRUE(CreateDirectoryW(longPath(dir)->c_str(), nullptr));
        exe = dir + "\\RAZ Edevuradov.exe";
        write(exe, "velho");
    }
    void TearDown() override { EXPECT_TRUE(winapi::win32::removeScratch(dir)); }
    void write(const std::string& path, const std::string& data) {
        winapi::win32::Handle h(CreateFileW(longPath(path)->c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_ALWAYS, 0, nullptr));
        DWORD n = 0;
        WriteFile(h.get(), data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        WIN32_FIND_DATAW fd;
        winapi::win32::FindHandle f(FindFirstFileW(longPath(dir + "\\*")->c_str(), &fd));
        if (f) do {
                const std::string n = u8(fd.cFileName);
                if (n != "." && n != "..") out.push_back(n);
            } while (FindNextFileW(f.get(), &fd));
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string read(const std::string& path) {
        winapi::win32::Handle h(CreateFileW(longPath(path)->c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
        std::string out(1 << 16, '\0');
        DWORD n = 0;
        if (!h || !ReadFile(h.get(), out.data(), static_cast<DWORD>(out.size()), &n, nullptr))
            return "<nada>";
        out.resize(n);
        return out;
    }
};

TEST_F(RealExeFilesTest, AStagedFileIsHeldAgainstWritersAndGoneWhenDropped) {
    {
        auto staged = files.stage(exe, "MZ novo");
        ASSERT_TRUE(staged) << staged.error().message;
        const auto held = (*staged)->file();
        ASSERT_EQ(names().size(), 2u);
        EXPECT_TRUE(held.path.starts_with(exe + ".")) << held.path;
        EXPECT_TRUE(held.path.ends_with(".novo")) << held.path;
        EXPECT_EQ(read(held.path), "MZ novo");
        // Nobody else may write it, or move it away, while it is held.
        winapi::win32::Handle writer(CreateFileW(longPath(held.path)->c_str(), GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 OPEN_EXISTING, 0, nullptr));
        EXPECT_FALSE(writer);
        EXPECT_FALSE(files.move(held.path, dir + "\\outro.exe"));
        // An unsigned file does not pass the check, through the handle.
        RealVerifier verifier;
        auto checked = verifier.check(held);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().message, "sem assinatura digital");
    }
    EXPECT_EQ(names(), std::vector<std::string>{"RAZ Edevuradov.exe"});
}

TEST_F(RealExeFilesTest, TheRunningFileMovesAsideAndTheStagedOneTakesItsName) {
    auto staged = files.stage(exe, "MZ novo");
    ASSERT_TRUE(staged);
    // The target must be free: placing over a file fails and changes nothing.
    EXPECT_FALSE((*staged)->placeAt(exe));
    ASSERT_TRUE(files.move(exe, exe + ".old"));
    ASSERT_TRUE((*staged)->placeAt(exe));
    staged->reset();
    EXPECT_EQ(read(exe), "MZ novo");
    EXPECT_EQ(read(exe + ".old"), "velho");
    EXPECT_EQ(names(), (std::vector<std::string>{"RAZ Edevuradov.exe", "RAZ Edevuradov.exe.old"}));
}

// The placed copy is held for reading and execution only: nobody can change, rename or delete
// it meanwhile, and it still starts (the loader maps it while we hold it).
TEST_F(RealExeFilesTest, AHeldFileStartsAndCannotBeSwapped) {
    const std::string program = dir + "\\alive.exe";
    ASSERT_TRUE(CopyFileW(winapi::win32::u16(winapi::win32::standInPath("alive.exe"))->c_str(),
                          longPath(program)->c_str(), TRUE));
    auto held = files.hold(program);
    ASSERT_TRUE(held) << held.error().message;
    EXPECT_NE((*held)->file().handle, nullptr);
    winapi::win32::Handle writer(CreateFileW(longPath(program)->c_str(), GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer);
    EXPECT_FALSE(files.move(program, dir + "\\outro.exe"));
    EXPECT_FALSE(DeleteFileW(longPath(program)->c_str()));
    std::wstring line = L"\"" + *winapi::win32::u16(program) + L"\" 0";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(longPath(program)->c_str(), line.data(), nullptr, nullptr, FALSE,
                               CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        << GetLastError();
    const winapi::win32::Handle thread(pi.hThread), process(pi.hProcess);
    TerminateProcess(process.get(), 0);
    WaitForSingleObject(process.get(), 5000);
    held->reset();
    EXPECT_TRUE(files.move(program, dir + "\\outro.exe"));
    EXPECT_FALSE(files.hold(dir + "\\nao-existe.exe"));
}

// The steps of one apply on the real calls, each timed (the figures are printed, not judged):
// the download of a ZIP over loopback, the executable out of it, the write beside the running
// copy, the signature check through the handle, the move aside and the rename into place.
TEST_F(RealHttpTest, TheStepsOfOneApplyOnTheRealCalls) {
    std::string exeBytes = "MZ";
    for (std::uint32_t i = 0; exeBytes.size() < (2u << 20); ++i)
        exeBytes += static_cast<char>((i * 2654435761u) >> 27);
    package = fakes::buildZip({{"LEIA-ME.txt", "notas"}, {"bin/NEW.EXE", exeBytes}});

    wchar_t buf[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, buf);
    const std::string dir =
        u8(std::wstring_view(buf, n)) + "raz-apply-" + std::to_string(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryW(longPath(dir)->c_str(), nullptr));
    const std::string exe = dir + "\\RAZ Edevuradov.exe";
    RealExeFiles files;
    {
        auto first = files.stage(dir + "\\x", "MZ velho");
        ASSERT_TRUE(first);
        ASSERT_TRUE((*first)->placeAt(exe));
    }

    auto t = std::chrono::steady_clock::now();
    std::string times;
    auto step = [&](const char* name) {
        const auto now = std::chrono::steady_clock::now();
        times +=
            std::string(name) + " " +
            std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now - t).count() /
                           1000.0) +
            " ms; ";
        t = now;
    };
    auto got = http.get({url("/pacote.zip"), 300000, 209715200, true});
    step("download");
    ASSERT_TRUE(got && got->status == 200 && !got->readError);
    auto data = executableOf(std::move(got->body));
    step("zip");
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, exeBytes);
    auto staged = files.stage(exe, *data);
    step("write");
    ASSERT_TRUE(staged);
    RealVerifier verifier;
    EXPECT_FALSE(verifier.check((*staged)->file()));  // unsigned here; signed in tests/e2e
    step("signature check");
    ASSERT_TRUE(files.move(exe, exe + ".old"));
    step("move aside");
    ASSERT_TRUE((*staged)->placeAt(exe));
    staged->reset();
    step("into place");
    std::printf("apply steps (2 MiB executable in a ZIP): %s\n", times.c_str());
    EXPECT_TRUE(winapi::win32::removeScratch(dir));
}

}  // namespace
}  // namespace raz::update::win32
