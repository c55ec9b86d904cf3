/*
 * Makes thread creation fail on demand by standing in for pthread_create. Each call first asks a
 * process-wide allowance, then goes on to the next definition or returns EAGAIN. Limit objects
 * only set and clear that shared state, so one may live at a time: a second would overwrite the
 * counts, and its end would lift both.
 */
#include "ThreadLimit.h"

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_THREAD__)
 #define TRAVULON_LIMITS_THREADS 0
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define TRAVULON_LIMITS_THREADS 0
 #endif
#endif
#ifndef TRAVULON_LIMITS_THREADS
 #define TRAVULON_LIMITS_THREADS 1
#endif

namespace
{
std::atomic<bool> threadsLimited { false };
std::atomic<int> threadsAllowed { 0 };
std::atomic<int> threadsRefused { 0 };

// Whether one more thread may start; counts it against the allowance.
bool mayStartAThread()
{
    if (! threadsLimited.load())
        return true;
    for (int left = threadsAllowed.load();;)
    {
        if (left <= 0)
        {
            threadsRefused.fetch_add (1);
            return false;
        }
        // A failed exchange reloads left and the check runs again: with 1 left and two callers,
        // one takes it to 0 and the other is refused.
        if (threadsAllowed.compare_exchange_weak (left, left - 1))
            return true;
    }
}
} // namespace

#if TRAVULON_LIMITS_THREADS
// The program exports it (see tests/CMakeLists.txt), so that the C++ runtime
// and every library reach it rather than the C library's.
extern "C" int pthread_create (pthread_t* __restrict thread, const pthread_attr_t* __restrict attributes,
                               void* (*start) (void*), void* __restrict argument) noexcept
{
    using Create = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
    // RTLD_NEXT searches past this definition, which would otherwise call itself.
    static const auto next = reinterpret_cast<Create> (dlsym (RTLD_NEXT, "pthread_create"));
    if (! mayStartAThread())
        return EAGAIN;
    return next (thread, attributes, start, argument);
}
#endif

namespace testing_support
{
ScopedThreadLimit::ScopedThreadLimit (int allowed)
{
    threadsAllowed.store (allowed);
    threadsRefused.store (0);
    // Switched on last, so a thread that sees the limit also sees its fresh counts.
    threadsLimited.store (true);
}

ScopedThreadLimit::~ScopedThreadLimit()
{
    threadsLimited.store (false);
}

int ScopedThreadLimit::refused() const
{
    return threadsRefused.load();
}

bool ScopedThreadLimit::isEnforced()
{
    return TRAVULON_LIMITS_THREADS != 0;
}
} // namespace testing_support
