// A game capture's outside bytes: an event payload of any length and header flags is read
// only within its declared size (AddressSanitizer sees the buffer end), and a kept file of any
// text reads back as captures that write and read again to themselves, or as none.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fps/events.hpp"
#include "fps/store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace raz::fps;
    if (size >= 1) {
        // An exact copy, so that a read past the payload's end is a reported overflow.
        const std::vector<std::uint8_t> payload(data + 1, data + size);
        EventRecord r;
        r.provider = (data[0] & 1) ? kDxgiProvider : kD3d9Provider;
        r.id = (data[0] & 1) ? kDxgiPresentStart : kD3d9PresentStart;
        r.flags = (data[0] & 2) ? kHeaderFlag32Bit : 0;
        r.data = {payload.data(), payload.size()};
        if (const auto p = presentOf(r); p && (data[0] & 2) && p->swapChain > 0xFFFFFFFFu)
            std::abort();  // a 32-bit process's pointer is 4 bytes
        const std::uint32_t pids[] = {0};
        PresentTally tally(pids, 4);
        tally.onEvent(r);
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto kept = parseCapturas(text);
    if (!kept.empty() && parseCapturas(capturasText(kept)) != kept) std::abort();
    return 0;
}
