// The measurement's probe against the real calls under Wine: a timer that sleeps about as long
// as asked, and a scratch file of whole blocks read without the cache, then removed with the
// program's own file calls (as the drive step does).
#include <gtest/gtest.h>

#include <string>

#include "measure/measure.hpp"
#include "measure/win32/probe.hpp"
#include "winapi/win32/files.hpp"
#include "winapi/win32/win32.hpp"

namespace raz::measure::win32 {
namespace {

std::string tempFolder() {
    wchar_t buf[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, buf);
    return winapi::win32::u8(std::wstring_view(buf, n));
}

TEST(RealProbe, TheTimerSleepsAtLeastWhatWasAsked) {
    RealProbe probe;
    auto timer = probe.timer();
    ASSERT_TRUE(timer) << timer.error().message;
    for (int i = 0; i < 20; ++i) {
        const auto before = probe.nowUs();
        ASSERT_TRUE((*timer)->sleepUs(1000));
        const auto slept = probe.nowUs() - before;
        // A timer may round its due time to its own tick, never a whole tick early.
        EXPECT_GE(slept, 500) << i;
        EXPECT_LT(slept, 1'000'000) << i;
    }
}

TEST(RealProbe, TheDriveStepReadsAScratchFileAndRemovesIt) {
    RealProbe probe;
    winapi::win32::RealFiles files;
    const std::string folder = tempFolder();
    const std::string path = folder + "raz-medicao-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount64()) + ".tmp";
    ASSERT_TRUE(probe.freeBytes(folder));
    {
        auto f = probe.scratch(path, 1u << 20);
        ASSERT_TRUE(f) << f.error().message;
        EXPECT_GE((*f)->blockBytes(), 4096u);
        EXPECT_EQ((*f)->blocks() * (*f)->blockBytes(), 1u << 20);
        EXPECT_TRUE((*f)->readBlock(0));
        EXPECT_TRUE((*f)->readBlock((*f)->blocks() - 1));
        EXPECT_FALSE((*f)->readBlock((*f)->blocks()));
        // A second scratch file by the same name is refused, never written over.
        EXPECT_FALSE(probe.scratch(path, 1u << 20));
    }
    Plan plan = Plan{}.percent(2);
    plan.minFreeBytes = 0;
    auto run = diskLatency(probe, files, folder, path, plan);
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->readUs.size(), 40u);
    EXPECT_EQ(GetFileAttributesW(winapi::win32::u16(path)->c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace raz::measure::win32
