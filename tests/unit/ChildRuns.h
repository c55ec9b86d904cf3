#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// This test program run again as child processes, as a host's process that
// starts and ends: how each of them ended. A child inherits the environment
// (HOME, the display) and the test's working folder.
namespace testing_support
{
// How a child ended, as waitpid tells it; hung when it was still running
// after the hang bound of a minute (and was then killed).
struct ChildEnd
{
    int status = 0;
    bool hung = false;
    bool started = true;

    bool isNormal() const { return started && ! hung && WIFEXITED (status) && WEXITSTATUS (status) == 0; }

    std::string describe() const
    {
        if (! started)
            return "did not start";
        if (hung)
            return "still running after the hang bound";
        if (WIFSIGNALED (status))
            return "ended by signal " + std::to_string (WTERMSIG (status));
        return "ended with status " + std::to_string (WEXITSTATUS (status));
    }
};

// How many children a test runs for each of its cases: its usual count, a
// third of it in a sanitizer's build (whose children run several times
// slower, and whose checks catch a fault in far fewer of them), or
// TRAVULON_CHILD_RUNS for a longer run by hand.
inline int childRunsPerCase (int usual)
{
    if (const char* text = std::getenv ("TRAVULON_CHILD_RUNS"))
        if (const int count = std::atoi (text); count > 0)
            return count;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return (usual + 2) / 3;
#else
    return usual;
#endif
}

// Runs the children whose arguments (after the program's own path) argumentsOf
// gives for 0 to count - 1, at most `together` at a time, and returns how
// each ended, in that order.
inline std::vector<ChildEnd> runChildren (int count, int together, const std::function<std::vector<std::string> (int)>& argumentsOf)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    constexpr auto hangBound = std::chrono::minutes (1);

    struct Running
    {
        int index;
        pid_t pid;
        std::chrono::steady_clock::time_point giveUpAt;
    };
    std::vector<ChildEnd> ends ((size_t) count);
    std::vector<Running> running;
    int next = 0;
    while (next < count || ! running.empty())
    {
        while (next < count && (int) running.size() < together)
        {
            auto words = argumentsOf (next);
            words.insert (words.begin(), self);
            std::vector<char*> argv;
            for (auto& word : words)
                argv.push_back (word.data());
            argv.push_back (nullptr);
            pid_t pid = 0;
            if (posix_spawn (&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) == 0)
                running.push_back ({ next, pid, std::chrono::steady_clock::now() + hangBound });
            else
                ends[(size_t) next].started = false;
            ++next;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        for (auto it = running.begin(); it != running.end();)
        {
            auto& end = ends[(size_t) it->index];
            if (waitpid (it->pid, &end.status, WNOHANG) == it->pid)
            {
                it = running.erase (it);
                continue;
            }
            if (std::chrono::steady_clock::now() > it->giveUpAt)
            {
                end.hung = true;
                kill (it->pid, SIGKILL);
                waitpid (it->pid, &end.status, 0);
                it = running.erase (it);
                continue;
            }
            ++it;
        }
    }
    return ends;
}

// Passes when every child ended normally; else says how many did not and how
// the first of them ended.
inline ::testing::AssertionResult allEndedNormally (const std::vector<ChildEnd>& ends)
{
    int abnormal = 0;
    std::string first;
    for (const auto& end : ends)
        if (! end.isNormal() && abnormal++ == 0)
            first = end.describe();
    if (abnormal == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << abnormal << " of " << ends.size() << " processes ended abnormally; the first "
                                         << first;
}
} // namespace testing_support
