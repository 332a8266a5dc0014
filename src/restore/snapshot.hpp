// What a tweak's .reg file is about to change, as it was before: every value it sets or deletes
// (its type and bytes, or that it was absent) and every key it would create. Restoring puts
// exactly that back and touches nothing else.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "restore/regfile.hpp"
#include "winapi/registry.hpp"

namespace raz::restore {

// "HKLM", "HKCU" or "HKU".
const char* rootName(winapi::Root root);

struct SavedValue {
    winapi::Root root = winapi::Root::CurrentUser;
    std::string key;
    std::string name;
    std::optional<winapi::RegValue> before;  // nullopt: the value did not exist
};

struct SavedKey {
    winapi::Root root = winapi::Root::CurrentUser;
    std::string path;
};

struct Snapshot {
    std::vector<SavedValue> values;
    // Keys of the file, and levels above them, that did not exist: deepest first.
    std::vector<SavedKey> created;
};

// The state before the file is imported. A file that deletes a whole key ("[-key]") cannot be
// put back value by value: it gets no snapshot.
Result<Snapshot> takeSnapshot(winapi::Registry& reg, const RegFile& file);

struct Restored {
    std::size_t values = 0;       // values written back or deleted
    std::size_t keysRemoved = 0;  // created keys found empty and removed
};

// Every value back to its type and bytes, every value that was absent deleted, then every
// created key that is empty now removed, deepest first. A failure does not stop the rest; the
// first one is returned.
Result<Restored> restoreSnapshot(winapi::Registry& reg, const Snapshot& snapshot);

// Whether a stored snapshot names only what the tweak's file changes: each value one the file
// sets or deletes, each created key one of the file's keys or a level above one. A copy read
// back from the app data folder steers writes under HKLM: anything beyond that is not ours.
bool snapshotFits(const Snapshot& snapshot, const RegFile& file);

// The snapshot as it is stored, and back; nullopt for anything that is not one.
std::string snapshotJson(const Snapshot& snapshot);
std::optional<Snapshot> parseSnapshot(std::string_view text);

}  // namespace raz::restore
