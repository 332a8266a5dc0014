// What the measurement asks of Windows: a precise clock, a timer that wakes the thread, the
// free space of a drive and a scratch file read without the cache. The real calls live in
// win32/probe.hpp; unit tests script a fake.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace raz::measure {

class Timer {
  public:
    virtual ~Timer() = default;
    // Sleeps until us microseconds from now have passed (or a little later: that lateness is
    // what is measured). False when the wait failed.
    virtual bool sleepUs(std::int64_t us) = 0;
    // A high-resolution timer; otherwise the ordinary one, as precise as the system is set.
    virtual bool highResolution() const = 0;
};

// A file of whole blocks opened without the system's cache: each read goes to the drive.
class ScratchFile {
  public:
    virtual ~ScratchFile() = default;
    // The size of one read: 4 KiB, or the drive's sector when that is larger.
    virtual std::uint32_t blockBytes() const = 0;
    virtual std::uint64_t blocks() const = 0;
    // Reads block index (< blocks()) whole.
    virtual Status readBlock(std::uint64_t index) = 0;
};

class Probe {
  public:
    virtual ~Probe() = default;
    // A steady clock in microseconds (the performance counter).
    virtual std::int64_t nowUs() = 0;
    // The high-resolution waitable timer where Windows has one, the ordinary one otherwise.
    virtual Result<std::unique_ptr<Timer>> timer() = 0;
    // Bytes free to this program on the drive of folder; nullopt when Windows does not say.
    virtual std::optional<std::uint64_t> freeBytes(const std::string& folder) = 0;
    // Creates a new file at path (an existing one is an error) holding about bytes of varied
    // data, written through to the drive, and opens it for unbuffered reads. The caller removes
    // the file once the returned object is gone, also when this failed half-way.
    virtual Result<std::unique_ptr<ScratchFile>> scratch(const std::string& path,
                                                         std::uint64_t bytes) = 0;
};

}  // namespace raz::measure
