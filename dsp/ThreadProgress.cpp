#include "dsp/ThreadProgress.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdio>
#include <cstring>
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

ThreadActivity ThreadWatch::activity() const noexcept
{
    ThreadActivity result;
#if JUCE_LINUX
    if (thread == 0)
        return result;

    timespec used {};
    if (clock_gettime ((clockid_t) cpuClock, &used) == 0)
        result.ranNs = (long long) used.tv_sec * 1000000000LL + used.tv_nsec;

    // The state the scheduler keeps, after the name in parentheses (which
    // may hold any characters): R while the thread runs or is ready to, which
    // a thread that a loaded core keeps waiting may be for a long time.
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/task/%d/stat", thread);
    if (const int file = open (path, O_RDONLY | O_CLOEXEC); file >= 0)
    {
        char text[512] {};
        const auto length = read (file, text, sizeof (text) - 1);
        close (file);
        if (length > 0)
            if (const char* nameEnd = std::strrchr (text, ')'); nameEnd != nullptr && nameEnd[1] == ' ')
                result.ready = nameEnd[2] == 'R';
    }
#endif
    return result;
}

bool waitWhileProgressing (const std::function<bool()>& done, const std::function<ThreadActivity()>& activity, int noProgressMs)
{
    using Clock = std::chrono::steady_clock;
    auto lastRan = activity().ranNs;
    auto lastProgress = Clock::now();
    while (! done())
    {
        const auto now = Clock::now();
        const auto nowActive = activity();
        // A thread that ends takes its time out of a sum.
        if (nowActive.ready || (nowActive.ranNs >= 0 && nowActive.ranNs != lastRan))
        {
            lastRan = nowActive.ranNs;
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
