#include "dsp/WorkerThreads.h"

#include "dsp/ProcessEnd.h"
#include "dsp/ThreadProgress.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <sys/resource.h>
#endif
#if JUCE_LINUX
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace trv
{
namespace
{
struct Worker
{
    WorkerThreads::Id id = 0;
    std::thread thread;
    std::function<void()> stop;
    ThreadWatch watch; // tells a worker that works from one stuck
    bool begun = false; // until then it waits for nothing but a processor
    bool returned = false;
    bool stopAsked = false;
};

// Reading and building yield to the host's threads: a preparation or a
// restore on the host's thread should not wait for a core behind the
// engines it started.
void yieldToTheHost()
{
#if JUCE_LINUX
    setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 10);
#endif
}

// Never destroyed: a worker left running when the library's statics go may
// still come back to it.
struct Registry
{
    std::mutex mutex;
    std::condition_variable changed;
    std::list<Worker> workers;
    WorkerThreads::Id nextId = 1;

    static Registry& get()
    {
        static auto* registry = new Registry;
        return *registry;
    }

    // Under mutex: the threads of workers that returned, to be joined
    // outside it (the calling thread is never among them).
    std::vector<std::thread> takeReturned()
    {
        std::vector<std::thread> result;
        for (auto it = workers.begin(); it != workers.end();)
        {
            if (it->returned)
            {
                result.push_back (std::move (it->thread));
                it = workers.erase (it);
            }
            else
            {
                ++it;
            }
        }
        return result;
    }
};

void joinAll (std::vector<std::thread>& threads)
{
    for (auto& t : threads)
        if (t.joinable())
            t.join();
}

} // namespace

WorkerThreads::Id WorkerThreads::start (std::function<void()> work, std::function<void()> stop)
{
    // Before the first worker: the end of the process waits for them.
    ProcessEnd::prepare();
    auto& r = Registry::get();
    std::vector<std::thread> returned;
    Id id = 0;
    {
        const std::lock_guard<std::mutex> lock (r.mutex);
        // Once the process ends no worker starts; one that starts before is
        // among those that the end tells to stop.
        if (ProcessEnd::hasBegun())
            return 0;
        returned = r.takeReturned();
        auto& w = r.workers.emplace_back();
        w.stop = std::move (stop);
        try
        {
            w.thread = std::thread ([&r, &w, work = std::move (work)] {
                {
                    const std::lock_guard<std::mutex> guard (r.mutex);
                    w.watch = ThreadWatch::ofThisThread();
                    w.begun = true;
                }
                yieldToTheHost();
                work();
                {
                    const std::lock_guard<std::mutex> guard (r.mutex);
                    w.returned = true;
                    w.stop = nullptr;
                }
                r.changed.notify_all();
            });
            w.id = id = r.nextId++;
        }
        catch (const std::exception&)
        {
            // No thread could be made: the user is at its limit of threads,
            // or memory is short. The caller goes on without one.
            r.workers.pop_back();
        }
    }
    joinAll (returned);
    return id;
}

void WorkerThreads::stop (Id id)
{
    auto& r = Registry::get();
    std::function<void()> stopWork;
    std::vector<std::thread> finished;
    {
        const std::lock_guard<std::mutex> lock (r.mutex);
        finished = r.takeReturned();
        for (auto& w : r.workers)
        {
            if (w.id == id && ! w.returned && ! w.stopAsked)
            {
                w.stopAsked = true;
                stopWork = w.stop;
            }
        }
    }
    if (stopWork != nullptr)
        stopWork();
    joinAll (finished);
}

int WorkerThreads::running()
{
    auto& r = Registry::get();
    const std::lock_guard<std::mutex> lock (r.mutex);
    int count = 0;
    for (const auto& w : r.workers)
        count += w.returned ? 0 : 1;
    return count;
}

bool WorkerThreads::waitUntilNoneRuns (int timeoutMs)
{
    auto& r = Registry::get();
    std::unique_lock<std::mutex> lock (r.mutex);
    return r.changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&r] {
        for (const auto& w : r.workers)
            if (! w.returned)
                return false;
        return true;
    });
}

bool WorkerThreads::stopAll (int noProgressMs)
{
    auto& r = Registry::get();
    std::vector<std::function<void()>> stops;
    {
        const std::lock_guard<std::mutex> lock (r.mutex);
        for (auto& w : r.workers)
        {
            if (! w.returned && ! w.stopAsked)
            {
                w.stopAsked = true;
                stops.push_back (w.stop);
            }
        }
    }
    for (auto& s : stops)
        if (s != nullptr)
            s();

    // A worker returns at its next check, which on a busy machine may be far
    // off: one that works on, or waits for a processor, is waited for however
    // long it takes.
    const auto activityOfThoseRunning = [&r] {
        const std::lock_guard<std::mutex> lock (r.mutex);
        ThreadActivity all { 0, false };
        for (const auto& w : r.workers)
        {
            if (! w.returned)
            {
                const auto one = w.watch.activity();
                all.ranNs += std::max (0LL, one.ranNs);
                all.ready = all.ready || one.ready || ! w.begun;
            }
        }
        return all;
    };
    const bool allReturned = waitWhileProgressing ([] { return running() == 0; }, activityOfThoseRunning, noProgressMs);

    std::vector<std::thread> threads;
    {
        const std::lock_guard<std::mutex> lock (r.mutex);
        threads = r.takeReturned();
        // The stragglers run on, detached; their entries stay, for them to
        // mark on return.
        for (auto& w : r.workers)
            if (w.thread.joinable())
                w.thread.detach();
    }
    joinAll (threads);
    return allReturned;
}
} // namespace trv
