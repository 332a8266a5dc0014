// The script folder: the shipped scripts unpacked at every start into a fresh folder, and
// unpacked again whenever a step finds it damaged.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "winapi/files.hpp"

namespace raz::run {

// A tar entry's name as a relative Windows path: slashes become backslashes, repeated
// separators collapse, "." goes, ".." eats the element before it. nullopt when the entry
// must be skipped: a drive or share, a path that climbs out, or a device name.
std::optional<std::string> cleanEntryName(std::string_view name);

// Replaces the folder with the contents of a gzip-compressed tar archive. What was there is
// removed without following links (winapi::removeTree).
Status extractArchive(winapi::FileOps& files, const std::string& folder, std::string_view gz);
// Writes the entries of a tar archive into an existing folder, through the file interface (no
// link on the way is followed; each file is written whole).
Status extractTar(winapi::FileOps& files, const std::string& folder, std::string_view tar);

// Removes every "s_*" entry of the app data folder, links as themselves; failures are ignored.
void limparPastasAntigas(winapi::FileOps& files, const std::string& appDir);

class ScriptFolder {
  public:
    // archive returns the gzip stream of the scripts (unscrambled on every call).
    ScriptFolder(winapi::FileOps& files, std::string folder, std::function<std::string()> archive)
        : files_(files), folder_(std::move(folder)), archive_(std::move(archive)) {}

    const std::string& path() const { return folder_; }
    // extractScripts: unpacks everything, replacing what was there.
    Status extract();
    // The same on a thread of its own, so that the start goes on meanwhile; ensure() and
    // remove() wait for it, and extracted() gives its result.
    void extractInBackground();
    Status extracted();
    // ensureScripts: unpacks again when "1 - Limpeza" is missing.
    Status ensure();
    // Removes the folder and everything in it (the way out of the program).
    Status remove();
    // The full path of a shipped script.
    std::string file(std::string_view relative) const;

  private:
    winapi::FileOps& files_;
    std::string folder_;
    std::function<std::string()> archive_;
    std::mutex lock_;  // the script-extraction lock
    // The folder, held from its unpacking until it is removed or unpacked again (under lock_).
    // Its scripts need no hold of their own: the folder inherits the app data folder's access
    // list, which lets programs without elevation read and run but not write, and that folder
    // is held for the life of the process.
    std::shared_ptr<void> held_;
    Status extractHeld();
    // Set once at the start, before any other thread can use the folder.
    std::shared_future<Status> first_;
    void waitFirst() const {
        if (first_.valid()) first_.wait();
    }
};

}  // namespace raz::run
