// Deleting a folder tree without ever following a link. The app data folder is writable by
// the user's unelevated programs: a junction planted there must never turn our elevated
// deletion into the deletion of whatever it points to. A link or junction met in the tree is
// removed as itself; its target is never entered. The real calls live in win32/files.hpp;
// tests run the same walk over fakes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace raz::winapi {

// One entry as its folder lists it: the entry itself, never what a link points to.
struct DirEntry {
    std::string name;
    bool directory = false;
    bool reparsePoint = false;  // a junction, symbolic link or mount point
    bool operator==(const DirEntry&) const = default;
};

// A folder's entries (without "." and ".."), and what keeps the folder in place while the walk
// is inside it: the real one holds the folder open so that it cannot be renamed, removed or
// swapped for a junction until the listing is gone.
struct Listing {
    std::vector<DirEntry> entries;
    std::shared_ptr<void> hold;
};

// The file-system calls the walk needs. None follows a link in the last element of its path.
class FileOps {
  public:
    virtual ~FileOps() = default;

    // What path names (its name is the last element); nullopt when nothing is there.
    virtual Result<std::optional<DirEntry>> entry(const std::string& path) = 0;
    // A folder's entries. The listing stops at limit + 1 entries, so that the caller sees a
    // folder with too many without holding all of them. A folder that is itself a reparse
    // point is refused.
    virtual Result<Listing> list(const std::string& folder, std::size_t limit) = 0;
    // Removes a file, or a link to a file (the link itself), clearing read-only when needed.
    // Nothing there is success.
    virtual Status removeFile(const std::string& path) = 0;
    // Removes an empty folder, or a link to a folder itself (never what it points to).
    // Nothing there is success.
    virtual Status removeFolder(const std::string& path) = 0;
};

// How far a walk may go: a hostile tree must neither exhaust the stack nor run for ever.
struct TreeLimits {
    std::size_t depth = 64;
    std::size_t entries = 100000;
};

// Removes a file, a link (as itself) or a folder and everything in it. A missing path is
// success. A failure does not stop the removal of the rest; the first one is returned. A tree
// beyond the limits stops the walk with an error.
Status removeTree(FileOps& files, const std::string& path, TreeLimits limits = {});

}  // namespace raz::winapi
