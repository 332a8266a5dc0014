/*
 * Turns raw trace records into presents and keeps them for one capture. onEvent() filters by
 * process, has presentOf() decode the payload, and files the timestamp under its swap chain;
 * busiest() later takes the differences between timestamps of the chain with the most presents.
 * Processes, chains and frames all have fixed limits. Only seen_ is atomic, as it is the value
 * polled while events still arrive.
 */
#include "fps/events.hpp"

#include <algorithm>

namespace raz::fps {

namespace {

// Builds a little-endian number byte by byte, so the payload needs no alignment: 34 12 gives
// 0x1234. The caller must have checked that at + bytes fits in data; bytes is at most 8.
std::uint64_t readLe(std::span<const std::uint8_t> data, std::size_t at, std::size_t bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v |= std::uint64_t(data[at + i]) << (8 * i);
    return v;
}

}  // namespace

std::string_view apiText(Api api) {
    switch (api) {
        case Api::Dxgi:
            return "DirectX (DXGI)";
        case Api::D3d9:
            return "Direct3D 9";
        case Api::None:
            break;
    }
    return "não medido";
}

std::optional<Present> presentOf(const EventRecord& r) {
    Api api = Api::None;
    if (r.provider == kDxgiProvider && r.id == kDxgiPresentStart) api = Api::Dxgi;
    if (r.provider == kD3d9Provider && r.id == kD3d9PresentStart) api = Api::D3d9;
    if (api == Api::None) return std::nullopt;
    const std::size_t pointer = (r.flags & kHeaderFlag32Bit) ? 4 : 8;
    // DXGI: swap chain, Flags, SyncInterval; D3D9: swap chain, Flags.
    const std::size_t needed = pointer + (api == Api::Dxgi ? 8 : 4);
    // A 64-bit DXGI event needs 8 + 8 = 16 bytes, a 32-bit D3D9 one 4 + 4 = 8. This must precede
    // the readLe() calls, which check nothing.
    if (r.data.size() < needed) return std::nullopt;
    const auto flags = static_cast<std::uint32_t>(readLe(r.data, pointer, 4));
    if (api == Api::Dxgi && (flags & kDxgiPresentTest)) return std::nullopt;
    return Present{api, r.pid, readLe(r.data, 0, pointer), r.timestamp};
}

PresentTally::PresentTally(std::span<const std::uint32_t> pids, std::size_t maxFrames)
    : maxFrames_(maxFrames) {
    // Process ids past kMaxPids are left out, and their presents are then ignored.
    for (const auto pid : pids)
        if (pidCount_ < kMaxPids) pids_[pidCount_++] = pid;
    // Reserved up front, so push_back() never reallocates while events arrive.
    stamps_.reserve(maxFrames_);
}

void PresentTally::onEvent(const EventRecord& record) {
    const auto end = pids_.begin() + static_cast<std::ptrdiff_t>(pidCount_);
    if (std::find(pids_.begin(), end, record.pid) == end) return;
    const auto p = presentOf(record);
    if (!p) return;
    // Counted before the limits below, so seen() can exceed the number of frames kept.
    seen_.fetch_add(1, std::memory_order_relaxed);
    std::size_t chain = 0;
    // The process id is part of the key because a swap chain pointer is only meaningful within its
    // own process.
    while (chain < chainCount_ &&
           (chains_[chain].pid != p->pid || chains_[chain].swapChain != p->swapChain))
        ++chain;
    if (chain == chainCount_) {
        if (chainCount_ == kMaxChains) return;
        chains_[chainCount_++] = {p->pid, p->swapChain, p->api, 0};
    }
    // The frames already kept stay; later ones are dropped and cut() tells of it.
    if (stamps_.size() >= maxFrames_) {
        full_ = true;
        return;
    }
    ++chains_[chain].count;
    stamps_.push_back({p->timestamp, static_cast<std::uint32_t>(chain)});
}

std::optional<PresentTally::Chain> PresentTally::busiest(std::int64_t ticksPerSecond) const {
    if (chainCount_ == 0 || ticksPerSecond <= 0) return std::nullopt;
    // On a tie the chain seen first wins, as max_element returns the first largest.
    const auto top = static_cast<std::uint32_t>(
        std::max_element(chains_.begin(), chains_.begin() + std::ptrdiff_t(chainCount_),
                         [](const Key& a, const Key& b) { return a.count < b.count; }) -
        chains_.begin());
    Chain out{chains_[top].pid, chains_[top].api, {}};
    out.frameMs.reserve(static_cast<std::size_t>(chains_[top].count));
    std::int64_t last = 0;
    bool first = true;
    for (const auto& s : stamps_) {
        if (s.chain != top) continue;
        // Events of one thread arrive in order; a stamp that went back is not a frame.
        if (!first && s.timestamp > last)
            out.frameMs.push_back(double(s.timestamp - last) * 1000.0 / double(ticksPerSecond));
        // last stays put when a stamp goes back: 100, 90, 120 give a single frame of 20 ticks. N
        // rising stamps give N - 1 frames.
        if (first || s.timestamp > last) last = s.timestamp;
        first = false;
    }
    return out;
}

}  // namespace raz::fps
