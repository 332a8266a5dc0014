// The present events of a capture: which records are a game's frames, and the fixed-size tally
// that keeps them while the capture runs.
//
// Events used (Windows' provider manifests): Microsoft-Windows-DXGI
// {CA11C036-0102-4A2D-A6AD-F03CFED5D3C9}, event 42 (task Present, opcode Start, keyword
// Events), payload pIDXGISwapChain (pointer), Flags (UInt32), SyncInterval (UInt32), ...; and
// Microsoft-Windows-D3D9 {783ACA0A-790E-4D7F-8451-AA850511C6B9}, event 1 (Present Start),
// payload pSwapchain (pointer), Flags (UInt32). For these user-mode providers the header's
// process id is the presenting process. A pointer is 4 bytes in the events of a 32-bit
// process (EVENT_HEADER_FLAG_32_BIT_HEADER), 8 otherwise.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace raz::fps {

// A GUID as Windows lays it out in memory.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0, data3 = 0;
    std::array<std::uint8_t, 8> data4{};
    bool operator==(const Guid&) const = default;
};
inline constexpr Guid kDxgiProvider{
    0xCA11C036, 0x0102, 0x4A2D, {0xA6, 0xAD, 0xF0, 0x3C, 0xFE, 0xD5, 0xD3, 0xC9}};
inline constexpr Guid kD3d9Provider{
    0x783ACA0A, 0x790E, 0x4D7F, {0x84, 0x51, 0xAA, 0x85, 0x05, 0x11, 0xC6, 0xB9}};
inline constexpr std::uint16_t kDxgiPresentStart = 42;
inline constexpr std::uint16_t kD3d9PresentStart = 1;
// Both providers are enabled with every keyword and an event-id filter that lets only their
// present start through: the manifests name the keyword ("Events") but its mask was only seen
// in a sibling provider's manifest (Direct3D 11's, 0x2), and the filter alone decides what
// flows.
inline constexpr std::uint64_t kAllKeywords = ~0ull;
// EVENT_HEADER's flag for a 32-bit process's event, and DXGI_PRESENT_TEST (a present that shows
// nothing: games send it while hidden).
inline constexpr std::uint16_t kHeaderFlag32Bit = 0x0020;
inline constexpr std::uint32_t kDxgiPresentTest = 0x00000001;

// What a delivered event record carries that is used here; data is the payload, valid only
// during the call that hands it over.
struct EventRecord {
    Guid provider;
    std::uint16_t id = 0;
    std::uint16_t flags = 0;  // EVENT_HEADER.Flags
    std::uint32_t pid = 0;
    std::int64_t timestamp = 0;  // performance-counter ticks
    std::span<const std::uint8_t> data;
};

enum class Api : std::uint8_t { None, Dxgi, D3d9 };
std::string_view apiText(Api api);

struct Present {
    Api api = Api::None;
    std::uint32_t pid = 0;
    std::uint64_t swapChain = 0;
    std::int64_t timestamp = 0;
};
// The present a record is, or nullopt: another provider or event, a payload shorter than its
// fields, or a test present. Reads nothing beyond the record's declared size.
std::optional<Present> presentOf(const EventRecord& record);

// The presents of one capture, kept in buffers sized when the capture starts: only those of
// the processes given (the game's), per swap chain, up to a fixed number of frames. Not
// thread-safe: one trace thread feeds it, and it is read once that thread ended.
class PresentTally {
  public:
    static constexpr std::size_t kMaxChains = 16;
    static constexpr std::size_t kMaxPids = 16;
    // A 120 s capture at 1000 FPS, with room for a second swap chain of the game.
    static constexpr std::size_t kDefaultFrames = 160'000;

    explicit PresentTally(std::span<const std::uint32_t> pids,
                          std::size_t maxFrames = kDefaultFrames);

    void onEvent(const EventRecord& record);
    // Events or buffers the system said it lost.
    void onLost(std::uint64_t events) { lost_ += events; }

    // Presents of the game's processes so far; read by the capture while the trace thread feeds.
    std::uint64_t seen() const { return seen_.load(std::memory_order_relaxed); }
    bool cut() const { return full_ || lost_ > 0; }
    bool full() const { return full_; }
    std::uint64_t lost() const { return lost_; }

    // The busiest swap chain of the game: its process, API and frame times in ms.
    struct Chain {
        std::uint32_t pid = 0;
        Api api = Api::None;
        std::vector<double> frameMs;
    };
    std::optional<Chain> busiest(std::int64_t ticksPerSecond) const;

  private:
    struct Key {
        std::uint32_t pid = 0;
        std::uint64_t swapChain = 0;
        Api api = Api::None;
        std::uint64_t count = 0;
    };
    struct Stamp {
        std::int64_t timestamp;
        std::uint32_t chain;
    };
    std::array<std::uint32_t, kMaxPids> pids_{};
    std::size_t pidCount_ = 0;
    std::array<Key, kMaxChains> chains_{};
    std::size_t chainCount_ = 0;
    std::vector<Stamp> stamps_;
    std::size_t maxFrames_;
    std::atomic<std::uint64_t> seen_{0};
    std::uint64_t lost_ = 0;
    bool full_ = false;
};

}  // namespace raz::fps
