#include "update/win32/update.hpp"

#include <algorithm>
#include <vector>

#include "winapi/system.hpp"
#include "winapi/win32/files.hpp"
#include "winapi/win32/win32.hpp"

namespace raz::update::win32 {
namespace {

using winapi::win32::Handle;
using winapi::win32::lastError;
using winapi::win32::longPath;

// Deletes the held file when the handle closes.
void deleteOnClose(HANDLE h) {
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof(gone));
}

class RealStaged final : public StagedExe {
  public:
    RealStaged(Handle h, std::string path) : handle_(std::move(h)), path_(std::move(path)) {}
    ~RealStaged() override {
        if (!placed_ && !kept_) deleteOnClose(handle_.get());
    }
    void keep() override { kept_ = true; }
    FileToCheck file() override { return {path_, handle_.get()}; }
    Status placeAt(const std::string& path) override {
        auto target = longPath(path);
        if (!target) return fail("caminho inválido");
        const std::size_t nameBytes = target->size() * sizeof(wchar_t);
        std::vector<std::byte> buf(sizeof(FILE_RENAME_INFO) + nameBytes + sizeof(wchar_t));
        auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
        info->ReplaceIfExists = FALSE;
        info->RootDirectory = nullptr;
        info->FileNameLength = static_cast<DWORD>(nameBytes);
        std::copy(target->begin(), target->end(), info->FileName);
        if (!SetFileInformationByHandle(handle_.get(), FileRenameInfo, info,
                                        static_cast<DWORD>(buf.size())))
            return lastError();
        // The new name on disk before anything goes on (a crash must not lose it).
        FlushFileBuffers(handle_.get());
        placed_ = true;
        path_ = path;
        return {};
    }

  private:
    Handle handle_;
    std::string path_;
    bool placed_ = false;
    bool kept_ = false;
};

}  // namespace

Result<std::unique_ptr<StagedExe>> RealExeFiles::stage(const std::string& exePath,
                                                       std::string_view data) {
    // A name nobody can guess in advance, and CREATE_NEW: nothing already there (a planted
    // file or link) is ever opened.
    std::string random(6, '\0');
    if (!winapi::win32::systemRandom(random.data(), random.size()))
        return fail("sem gerador aleatório");
    const std::string path = exePath + "." + winapi::hexOf(random) + ".novo";
    auto name = longPath(path);
    if (!name) return fail("caminho inválido");
    // Read for the signature check, delete access to rename it; nobody else may write or
    // delete it while it is held.
    Handle h(CreateFileW(name->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return lastError();
    std::size_t at = 0;
    while (at < data.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - at, 1 << 20));
        DWORD wrote = 0;
        if (!WriteFile(h.get(), data.data() + at, chunk, &wrote, nullptr) || wrote == 0) {
            const Error e = lastError();
            deleteOnClose(h.get());
            return e;
        }
        at += wrote;
    }
    if (!FlushFileBuffers(h.get())) {
        const Error e = lastError();
        deleteOnClose(h.get());
        return e;
    }
    return std::unique_ptr<StagedExe>(std::make_unique<RealStaged>(std::move(h), path));
}

namespace {

class RealHeld final : public HeldExe {
  public:
    RealHeld(Handle h, std::string path) : handle_(std::move(h)), path_(std::move(path)) {}
    FileToCheck file() override { return {path_, handle_.get()}; }

  private:
    Handle handle_;
    std::string path_;
};

}  // namespace

Result<std::unique_ptr<HeldExe>> RealExeFiles::hold(const std::string& path) {
    auto name = longPath(path);
    if (!name) return fail("caminho inválido");
    // Not through a link: only the file itself, which we just renamed into place.
    Handle h(CreateFileW(name->c_str(), GENERIC_READ | FILE_EXECUTE, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return lastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info)) return lastError();
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        return fail("não é um arquivo comum");
    return std::unique_ptr<HeldExe>(std::make_unique<RealHeld>(std::move(h), path));
}

Status RealExeFiles::move(const std::string& from, const std::string& to) {
    auto a = longPath(from), b = longPath(to);
    if (!a || !b) return fail("caminho inválido");
    if (!MoveFileExW(a->c_str(), b->c_str(), MOVEFILE_WRITE_THROUGH)) return lastError();
    return {};
}

}  // namespace raz::update::win32
