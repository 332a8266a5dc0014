// The scripts archive reader on arbitrary bytes: it may refuse them, but it must never
// crash, and nothing may ever be written outside the target folder.
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/paths.hpp"
#include "fakes/std_files.hpp"
#include "run/scripts.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path sandbox =
        fs::temp_directory_path() / ("raz-tar-fuzz-" + std::to_string(getpid()));
    const fs::path target = sandbox / "target";
    std::error_code ec;
    fs::remove_all(sandbox, ec);
    fs::create_directories(target, ec);
    static raz::fakes::StdFiles files;
    (void)raz::run::extractTar(files, raz::pathText(target),
                               std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& e : fs::directory_iterator(sandbox)) {
        if (e.path().filename() != "target") std::abort();  // escaped the folder
    }
    fs::remove_all(sandbox, ec);
    return 0;
}
