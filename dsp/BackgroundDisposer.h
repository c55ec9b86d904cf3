#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace trv
{
// Destroys what it is handed on a thread of its own, so that freeing large
// objects (a convolution's engines hold tens of MB) or stopping a worker that
// is busy never holds up the thread that lets them go. Its destructor
// destroys what is left, then stops and joins the thread.
class BackgroundDisposer
{
public:
    BackgroundDisposer()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        startThread();
    }

    ~BackgroundDisposer()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    // The process's one disposer. It lives until the process ends (the
    // library is never unloaded before), so that a plug-in instance that goes
    // never waits for what it leaves here.
    static BackgroundDisposer& shared()
    {
        static BackgroundDisposer disposer;
        return disposer;
    }

    // Without a thread of its own (none could be made, as for a user at its
    // limit of threads) it destroys the object on the calling thread; it
    // tries again to make one at every call. Never call it on the audio
    // thread: the reverbs hand their leftovers over where they are destroyed,
    // on the message side.
    template <typename T>
    void dispose (std::unique_ptr<T> object)
    {
        if (object != nullptr)
            disposeErased (std::shared_ptr<void> (std::move (object)));
    }

    // Waits until everything handed over so far has been destroyed.
    void waitUntilIdle()
    {
        std::unique_lock<std::mutex> lock (mutex);
        idle.wait (lock, [this] { return waiting.empty() && ! busy; });
    }

private:
    void disposeErased (std::shared_ptr<void> object)
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            if (startThread())
                waiting.push_back (std::move (object));
        }
        wake.notify_all();
        object.reset(); // still held when no thread could take it
    }

    // Under mutex: whether the thread runs, started now if it did not.
    bool startThread()
    {
        if (thread.joinable())
            return true;
        try
        {
            thread = std::thread ([this] { run(); });
            return true;
        }
        catch (const std::exception&)
        {
            return false;
        }
    }

    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            wake.wait (lock, [this] { return stopping || ! waiting.empty(); });
            if (waiting.empty())
                return;
            auto batch = std::move (waiting);
            waiting.clear();
            busy = true;
            lock.unlock();
            batch.clear();
            lock.lock();
            busy = false;
            idle.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::vector<std::shared_ptr<void>> waiting;
    bool busy = false;
    bool stopping = false;
    std::thread thread; // started once the rest is in place; none when it could not be

    BackgroundDisposer (const BackgroundDisposer&) = delete;
    BackgroundDisposer& operator= (const BackgroundDisposer&) = delete;
};
} // namespace trv
