#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "winapi/system.hpp"

namespace raz::fakes {

// Records what the program asked of Windows and answers from plain fields.
class FakeSystem final : public winapi::System {
  public:
    bool admin = true;
    bool otherInstance = false;
    std::string exe = "C:\\Program Files\\RAZ\\RAZ Edevuradov.exe";
    std::map<std::string, std::string> environment;
    std::optional<winapi::MemStatus> memory;
    std::uint64_t ticks = 3'600'000;  // GetTickCount64: Windows started an hour ago
    bool shellExecOk = true;
    bool userOpenOk = true;
    std::vector<std::string> userOpened;  // addresses opened as the desktop's user
    bool startOk = true;
    std::string randomSource;  // bytes handed out in order; zeros when exhausted
    std::string systemFolder = "C:\\Windows\\System32";
    std::string windowsFolder = "C:\\Windows";
    std::string programFilesFolder = "C:\\Program Files";
    std::string programFilesX86Folder = "C:\\Program Files (x86)";
    bool secured = false;  // secureProcessDefaults was called
    // The player's token: whether a shell runs to take it from, whether this thread acts as
    // the player now, and how often a scope began.
    bool shellRuns = true;
    bool asPlayer = false;
    int playerScopes = 0;
    std::map<winapi::KnownFolder, std::string> known = {
        {winapi::KnownFolder::LocalAppData, "C:\\Users\\ana\\AppData\\Local"},
        {winapi::KnownFolder::Profile, "C:\\Users\\ana"},
        {winapi::KnownFolder::Windows, "C:\\Windows"}};

    struct ShellCall {
        std::string verb, file, params, dir;
    };
    std::vector<ShellCall> shellCalls;
    std::vector<std::pair<std::string, std::string>> boxes;    // caption, text
    std::vector<std::pair<std::string, std::string>> started;  // exe, command line
    bool singleHeld = false;

    bool isUserAnAdmin() override { return admin; }
    std::string otherAccountName;
    std::string otherAccount() override { return otherAccountName; }
    std::string exePath() override { return exe; }
    bool singleInstance() override {
        if (otherInstance) return false;
        singleHeld = true;
        return true;
    }
    void releaseSingleInstance() override { singleHeld = false; }
    void msgBox(const std::string& caption, const std::string& text) override {
        boxes.emplace_back(caption, text);
    }
    Status shellExec(const std::string& verb, const std::string& file, const std::string& params,
                     const std::string& dir) override {
        shellCalls.push_back({verb, file, params, dir});
        if (shellExecOk) return {};
        return fail("ShellExecute falhou");
    }
    Status openAsDesktopUser(const std::string& address) override {
        userOpened.push_back(address);
        if (userOpenOk) return {};
        return fail("sem shell da área de trabalho");
    }
    std::string randomBytes(std::size_t n) override {
        std::string out = randomSource.substr(0, n);
        randomSource.erase(0, out.size());
        out.resize(n, '\0');
        return out;
    }
    std::string env(const std::string& name) override {
        auto it = environment.find(name);
        return it == environment.end() ? std::string() : it->second;
    }
    std::optional<winapi::MemStatus> memStatus() override { return memory; }
    std::uint64_t tickCount64() override { return ticks; }
    Status startDetached(const std::string& exe_, const std::string& line) override {
        started.emplace_back(exe_, line);
        if (startOk) return {};
        return fail("O sistema não pode encontrar o arquivo especificado.");
    }
    std::string systemDir() override { return systemFolder; }
    Result<std::shared_ptr<void>> actAsPlayer() override {
        if (!shellRuns) return fail("nenhuma área de trabalho aberta");
        if (asPlayer) return fail("já age como o jogador");  // scopes never nest
        asPlayer = true;
        ++playerScopes;
        return std::shared_ptr<void>(new int(0), [this](void* p) {
            delete static_cast<int*>(p);
            asPlayer = false;
        });
    }
    std::string knownFolder(winapi::KnownFolder which) override {
        auto it = known.find(which);
        return it == known.end() ? std::string() : it->second;
    }
    std::string windowsDir() override { return windowsFolder; }
    std::string programFiles() override { return programFilesFolder; }
    std::string programFilesX86() override { return programFilesX86Folder; }
    Status secureProcessDefaults() override {
        secured = true;
        return {};
    }
};

}  // namespace raz::fakes
