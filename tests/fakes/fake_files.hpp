// An in-memory file tree for the tests of removeTree and its callers. It behaves as Windows
// does in what the walk meets (the same behaviour table runs against both, see
// files_cases.hpp): a link is an entry of its own that the calls on its own path never
// follow, while a link in the middle of a path is followed, so a walk that built a path
// through a link would reach, and delete, what it points to. It logs every call, and chosen
// entries refuse to be removed.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "winapi/files.hpp"

namespace raz::fakes {

class FakeFiles final : public winapi::FileOps {
  public:
    Result<std::optional<winapi::DirEntry>> entry(const std::string& path) override;
    Result<winapi::Listing> list(const std::string& folder, std::size_t limit) override;
    Status removeFile(const std::string& path) override;
    Status removeFolder(const std::string& path) override;

    // Test helpers. Paths are full, with backslashes ("C:\\app\\s_1"); missing folders above
    // an entry are made.
    void folder(const std::string& path);
    void file(const std::string& path, const std::string& content = "");
    // A link (a junction when toFolder) at path, pointing to target.
    void link(const std::string& path, const std::string& target, bool toFolder = true);
    // Removing this entry fails with "Acesso negado."
    void refuse(const std::string& path);
    // The entry itself (a link is not followed).
    bool exists(const std::string& path) const;
    // A file's content, links on the way followed; nullopt when there is none.
    std::optional<std::string> read(const std::string& path) const;

    // "list <path>", "removeFile <path>", "removeFolder <path>", as asked.
    std::vector<std::string> calls;

  private:
    enum class Kind { File, Folder, Link };
    struct Node {
        Kind kind = Kind::Folder;
        std::string content;  // a file's
        std::string target;   // a link's
        bool toFolder = false;
    };
    // The path with every link before its last element replaced by its target.
    std::string resolve(const std::string& path) const;
    const Node* find(const std::string& resolved) const;
    bool hasChildren(const std::string& resolved) const;
    void add(const std::string& path, Node node);

    std::map<std::string, Node> nodes_;
    std::set<std::string> refused_;
};

}  // namespace raz::fakes
