#include "dsp/ThreadProgress.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#if JUCE_LINUX
 #include <fcntl.h>
 #include <pthread.h>
 #include <sys/syscall.h>
 #include <time.h>
 #include <unistd.h>
#endif

namespace trv
{
ThreadWatch ThreadWatch::ofThisThread() noexcept
{
    ThreadWatch watch;
#if JUCE_LINUX
    clockid_t clock {};
    if (pthread_getcpuclockid (pthread_self(), &clock) == 0)
    {
        watch.thread = (int) syscall (SYS_gettid);
        watch.cpuClock = (int) clock;
    }
#endif
    return watch;
}

long long ThreadWatch::activeNs() const noexcept
{
#if JUCE_LINUX
    if (thread == 0)
        return -1;
    // The scheduler's account: the time on a processor and the time ready
    // for one, which grows while a busy machine keeps the thread waiting.
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/task/%d/schedstat", thread);
    if (const int file = open (path, O_RDONLY | O_CLOEXEC); file >= 0)
    {
        char text[96] {};
        const auto length = read (file, text, sizeof (text) - 1);
        close (file);
        if (length > 0)
        {
            char* end = nullptr;
            const auto running = std::strtoll (text, &end, 10);
            const auto ready = std::strtoll (end, nullptr, 10);
            return running + ready;
        }
    }
    // Without the scheduler's account, the time on a processor alone.
    timespec used {};
    if (clock_gettime ((clockid_t) cpuClock, &used) == 0)
        return (long long) used.tv_sec * 1000000000LL + used.tv_nsec;
#endif
    return -1;
}

bool waitWhileProgressing (const std::function<bool()>& done, const std::function<long long()>& active, int noProgressMs)
{
    using Clock = std::chrono::steady_clock;
    auto lastActive = active();
    auto lastProgress = Clock::now();
    while (! done())
    {
        const auto now = Clock::now();
        const auto nowActive = active();
        // A thread that ends takes its time out of the sum.
        if (nowActive >= 0 && nowActive != lastActive)
        {
            lastActive = nowActive;
            lastProgress = now;
        }
        else if (now - lastProgress >= std::chrono::milliseconds (noProgressMs))
        {
            return false;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace trv
