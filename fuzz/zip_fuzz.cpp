// The update package reader on arbitrary bytes: it may refuse them, but it must never crash,
// read outside the archive or inflate an entry past the limit it was given.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/update.hpp"
#include "update/zip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    constexpr std::size_t kLimit = 1 << 20;
    if (auto zip = raz::update::ZipArchive::open(bytes)) {
        for (const auto& e : zip->entries()) {
            auto content = zip->read(e, kLimit);
            if (content && (content->size() != e.size || content->size() > kLimit)) std::abort();
        }
    }
    (void)raz::update::executableOf(std::string(bytes));
    return 0;
}
