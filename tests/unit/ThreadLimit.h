#pragma once

namespace testing_support
{
// While one lives, every thread the process makes (std::thread, juce::Thread,
// the plug-in's own) fails to start, with EAGAIN, once `allowed` more have
// started: what a user at its limit of threads meets, which a limit set for
// the process would not show when the tests run as root. The test program
// stands its own pthread_create in front of the C library's (or of a
// sanitizer's, which it calls in turn); ThreadSanitizer's build, whose
// runtime keeps thread creation to itself, leaves it out.
class ScopedThreadLimit
{
public:
    explicit ScopedThreadLimit (int allowed = 0);
    ~ScopedThreadLimit();

    // How many threads have been refused while this limit lived.
    int refused() const;

    // Whether this build can limit threads at all.
    static bool isEnforced();

    ScopedThreadLimit (const ScopedThreadLimit&) = delete;
    ScopedThreadLimit& operator= (const ScopedThreadLimit&) = delete;
};
} // namespace testing_support
