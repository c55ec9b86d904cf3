#include "dsp/WorkerThreads.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <dlfcn.h>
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
using Clock = std::chrono::steady_clock;
constexpr auto stragglerBound = std::chrono::seconds (1);

struct Worker
{
    WorkerThreads::Id id = 0;
    std::thread thread;
    std::function<void()> stop;
    bool returned = false;
    bool stopAsked = false;
    Clock::time_point stopAskedAt;
};

std::atomic<bool> keptLoaded { false };

// Reading and building yield to the host's threads: a preparation or a
// restore on the host's thread should not wait for a core behind the
// engines it started.
void yieldToTheHost()
{
#if JUCE_LINUX
    setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 10);
#endif
}

void keepLibraryLoaded()
{
    if (keptLoaded.exchange (true))
        return;
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // One more reference that is never given back, marked so that no unload
    // unmaps the library's code while a worker may still return into it.
    Dl_info info {};
    if (dladdr (reinterpret_cast<void*> (&keepLibraryLoaded), &info) != 0 && info.dli_fname != nullptr)
        dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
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
    std::thread watcher; // runs while a stopped worker has not returned
    bool watching = false;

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

    bool anyStraggler() const
    {
        for (const auto& w : workers)
            if (w.stopAsked && ! w.returned)
                return true;
        return false;
    }

    // Keeps the library loaded once a stopped worker has not returned within
    // the bound; ends when none is left to watch.
    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (anyStraggler() && ! keptLoaded.load())
        {
            auto due = Clock::time_point::max();
            for (const auto& w : workers)
                if (w.stopAsked && ! w.returned)
                    due = std::min (due, w.stopAskedAt + stragglerBound);
            if (Clock::now() >= due)
            {
                keepLibraryLoaded();
                break;
            }
            changed.wait_until (lock, due);
        }
        watching = false;
    }

    // Under mutex: starts the watcher unless it runs; a running one takes
    // every new straggler's bound into account when it wakes. Returns a
    // watcher that has ended, to be joined outside the mutex.
    std::thread startWatcher()
    {
        if (watching || keptLoaded.load())
            return {};
        auto ended = std::move (watcher);
        watching = true;
        watcher = std::thread ([this] { watch(); });
        return ended;
    }
};

void joinAll (std::vector<std::thread>& threads)
{
    for (auto& t : threads)
        if (t.joinable())
            t.join();
}

// Runs when the library is unloaded or the process ends.
struct UnloadGuard
{
    ~UnloadGuard() { WorkerThreads::stopAll (1000); }
} unloadGuard;
} // namespace

WorkerThreads::Id WorkerThreads::start (std::function<void()> work, std::function<void()> stop)
{
    auto& r = Registry::get();
    std::vector<std::thread> returned;
    Id id = 0;
    {
        const std::lock_guard<std::mutex> lock (r.mutex);
        returned = r.takeReturned();
        auto& w = r.workers.emplace_back();
        w.id = id = r.nextId++;
        w.stop = std::move (stop);
        w.thread = std::thread ([&r, &w, work = std::move (work)] {
            yieldToTheHost();
            work();
            {
                const std::lock_guard<std::mutex> guard (r.mutex);
                w.returned = true;
                w.stop = nullptr;
            }
            r.changed.notify_all();
        });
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
                w.stopAskedAt = Clock::now();
                stopWork = w.stop;
            }
        }
        if (stopWork != nullptr)
            finished.push_back (r.startWatcher());
    }
    r.changed.notify_all();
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

bool WorkerThreads::stopAll (int timeoutMs)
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
                w.stopAskedAt = Clock::now();
                stops.push_back (w.stop);
            }
        }
    }
    for (auto& s : stops)
        if (s != nullptr)
            s();

    const bool allReturned = waitUntilNoneRuns (timeoutMs);

    std::vector<std::thread> threads;
    {
        const std::lock_guard<std::mutex> lock (r.mutex);
        threads = r.takeReturned();
        if (r.watcher.joinable())
            threads.push_back (std::move (r.watcher));
        if (! allReturned)
        {
            keepLibraryLoaded();
            // The stragglers run on, detached; their entries stay, for them
            // to mark on return.
            for (auto& w : r.workers)
                if (w.thread.joinable())
                    w.thread.detach();
        }
    }
    r.changed.notify_all();
    joinAll (threads);
    return allReturned;
}

bool WorkerThreads::isLibraryKeptLoaded()
{
    return keptLoaded.load();
}
} // namespace trv
