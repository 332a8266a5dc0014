#include "measure/win32/probe.hpp"

#include <algorithm>
#include <vector>

#include "winapi/win32/win32.hpp"

namespace raz::measure::win32 {

namespace {

using winapi::win32::Handle;
using winapi::win32::lastError;
using winapi::win32::u16;

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

constexpr std::uint32_t kReadBytes = 4096;
// A wait that outlasts this is a timer that never fires.
constexpr DWORD kWaitLimitMs = 2000;

struct FreePages {
    void operator()(void* p) const { VirtualFree(p, 0, MEM_RELEASE); }
};
using Pages = winapi::win32::Owned<void*, FreePages>;

class RealTimer final : public Timer {
  public:
    RealTimer(Handle h, bool high) : handle_(std::move(h)), high_(high) {}
    bool sleepUs(std::int64_t us) override {
        LARGE_INTEGER due;
        due.QuadPart = -us * 10;  // relative, in 100-ns units
        if (!SetWaitableTimerEx(handle_.get(), &due, 0, nullptr, nullptr, nullptr, 0)) return false;
        return WaitForSingleObject(handle_.get(), kWaitLimitMs) == WAIT_OBJECT_0;
    }
    bool highResolution() const override { return high_; }

  private:
    Handle handle_;
    bool high_;
};

class RealScratch final : public ScratchFile {
  public:
    RealScratch(Handle h, Pages buffer, std::uint32_t block, std::uint64_t blocks)
        : handle_(std::move(h)), buffer_(std::move(buffer)), block_(block), blocks_(blocks) {}
    std::uint32_t blockBytes() const override { return block_; }
    std::uint64_t blocks() const override { return blocks_; }
    Status readBlock(std::uint64_t index) override {
        if (index >= blocks_) return fail("leitura fora do arquivo de teste");
        OVERLAPPED at{};
        const std::uint64_t offset = index * block_;
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(handle_.get(), buffer_.get(), block_, &got, &at)) return lastError();
        if (got != block_) return fail("leitura incompleta do arquivo de teste");
        return {};
    }

  private:
    Handle handle_;
    Pages buffer_;
    std::uint32_t block_;
    std::uint64_t blocks_;
};

// The read size: 4 KiB, or the sector of the drive when that is larger (a read without the
// cache must be whole sectors, at a sector-aligned offset, into a sector-aligned buffer).
std::uint32_t readBytesFor(const std::wstring& path) {
    wchar_t root[MAX_PATH];
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH) ||
        !GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return kReadBytes;
    const bool power = bytesPerSector != 0 && (bytesPerSector & (bytesPerSector - 1)) == 0;
    return power && bytesPerSector > kReadBytes && bytesPerSector <= (1u << 16) ? bytesPerSector
                                                                                : kReadBytes;
}

// Fills the new file with varied bytes (a drive that compresses or skips zeros would answer
// from nothing) and flushes it to the drive.
Status fill(HANDLE h, std::uint64_t bytes) {
    std::vector<std::uint8_t> chunk(1u << 20);
    std::uint32_t x = 0x9E3779B9u;
    for (auto& b : chunk) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    for (std::uint64_t done = 0; done < bytes;) {
        const DWORD n = static_cast<DWORD>(std::min<std::uint64_t>(chunk.size(), bytes - done));
        DWORD wrote = 0;
        if (!WriteFile(h, chunk.data(), n, &wrote, nullptr)) return lastError();
        if (wrote != n) return fail("o disco não aceitou o arquivo de teste inteiro");
        done += n;
        chunk[(done >> 20) % chunk.size()] ^= 0x5A;  // no two chunks alike
    }
    if (!FlushFileBuffers(h)) return lastError();
    return {};
}

}  // namespace

std::int64_t RealProbe::nowUs() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? f.QuadPart : 1;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Split so that the product cannot overflow after a long uptime.
    return now.QuadPart / frequency * 1'000'000 + now.QuadPart % frequency * 1'000'000 / frequency;
}

Result<std::unique_ptr<Timer>> RealProbe::timer() {
    constexpr DWORD access = TIMER_MODIFY_STATE | SYNCHRONIZE;
    Handle high(
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, access));
    if (high) return std::unique_ptr<Timer>(std::make_unique<RealTimer>(std::move(high), true));
    Handle plain(CreateWaitableTimerExW(nullptr, nullptr, 0, access));
    if (!plain) return lastError();
    return std::unique_ptr<Timer>(std::make_unique<RealTimer>(std::move(plain), false));
}

std::optional<std::uint64_t> RealProbe::freeBytes(const std::string& folder) {
    const auto wide = u16(folder);
    if (!wide) return std::nullopt;
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(wide->c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
}

Result<std::unique_ptr<ScratchFile>> RealProbe::scratch(const std::string& path,
                                                        std::uint64_t bytes) {
    const auto wide = u16(path);
    if (!wide) return fail("caminho inválido");
    const std::uint32_t block = readBytesFor(*wide);
    const std::uint64_t blocks = std::max<std::uint64_t>(1, bytes / block);
    {
        // A new file only, never through a link of that name.
        Handle out(CreateFileW(wide->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!out) return lastError();
        if (auto r = fill(out.get(), blocks * block); !r) return r.error();
    }
    Handle in(CreateFileW(
        wide->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_FLAG_NO_BUFFERING | FILE_FLAG_RANDOM_ACCESS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!in) return lastError();
    // VirtualAlloc gives whole pages: aligned for any sector up to the page size and beyond.
    Pages buffer(VirtualAlloc(nullptr, block, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!buffer) return lastError();
    return std::unique_ptr<ScratchFile>(
        std::make_unique<RealScratch>(std::move(in), std::move(buffer), block, blocks));
}

}  // namespace raz::measure::win32
