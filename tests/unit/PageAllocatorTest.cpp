// Large blocks go back to the system when freed, whichever thread frees them,
// so that what a reverb read and built leaves no resident memory behind.

#include <gtest/gtest.h>

#include "services/PageAllocator.h"

#include <memory>
#include <thread>
#include <vector>

#if JUCE_LINUX
 #include <unistd.h>

namespace
{
long residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return resident * sysconf (_SC_PAGESIZE);
}
} // namespace

TEST (PageAllocator, FreedBlocksLeaveTheResidentMemoryWhereItWas)
{
    constexpr size_t bytes = 16u << 20;
    // A larger block freed first makes the C library's allocator keep later
    // ones up to its size for reuse rather than give them back (the swap keeps
    // the compiler from leaving it out).
    std::thread ([] {
        std::vector<float> ((3 * bytes / 2) / sizeof (float), 0.0f).swap (*std::make_unique<std::vector<float>>());
    }).join();

    const auto before = residentBytes();
    tsy::PageSamples samples;
    std::thread ([&samples] { samples.assign (bytes / sizeof (float), 0.5f); }).join(); // made on a worker
    EXPECT_GT (residentBytes(), before + (long) bytes / 2);

    tsy::PageSamples().swap (samples); // freed on another thread
    EXPECT_LT (residentBytes(), before + (long) bytes / 4); // a checking build keeps an eighth as its shadow

    tsy::PageBytes small (100, 'x'); // from the usual allocator
    EXPECT_EQ (small.back(), 'x');
}
#endif
