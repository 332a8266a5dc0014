// Writing a user's file without ever leaving half of it. A game's configuration file is
// rewritten while the game, a crash or a full disk may interrupt us: the new bytes go to a
// temporary file in the same folder, are flushed to disk, and that file then takes the name in
// one step, so the name always holds either the whole old file or the whole new one. The
// temporary file has a random name and is created new, never opened when something is there. The
// real calls live in win32/writes.hpp; tests use an in-memory disk (tests/fakes/fake_writes.hpp).
#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace raz::winapi {

class FileWrites {
  public:
    virtual ~FileWrites() = default;

    // The file at path holds exactly bytes afterwards, or is as it was before on failure. With
    // replace, a file of that name is replaced (a link is replaced as itself, its target is
    // never written); without it, a file already there makes the write fail and stays
    // untouched. The temporary file never outlives the call.
    virtual Status writeWhole(const std::string& path, std::string_view bytes, bool replace) = 0;
    // Clears the file's read-only attribute and keeps its others; success when it was not set.
    virtual Status clearReadOnly(const std::string& path) = 0;
    // Whether the file has the read-only attribute (players set a configuration read-only so
    // the game cannot reset it).
    virtual Result<bool> isReadOnly(const std::string& path) = 0;
    // Sets the file's read-only attribute and keeps its others.
    virtual Status makeReadOnly(const std::string& path) = 0;
    // Deletes the file (a link as itself), read-only or not; nothing there is success.
    virtual Status removeFile(const std::string& path) = 0;
};

}  // namespace raz::winapi
