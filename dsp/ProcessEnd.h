#pragma once

namespace trv
{
// What the plug-in does when its process ends: a host returns from main or
// calls exit, whether or not it deleted its instances first.
//
// Exit destroys the process's static objects, JUCE's and the plug-in's own,
// while the plug-in's threads run on: the reverbs' workers, which read,
// resample, build engines and log, and the message thread, which in a plug-in
// is often a thread of JUCE's own that nobody stops, where handed-over
// restores, timers and hand-overs run. So the end is met before any of those
// objects goes: from then on no callback of the plug-in starts on the message
// thread and one under way is waited for, and then the workers are told to
// stop and are waited for. Each wait goes on while the threads it waits for
// run or wait for a processor, however slowly a busy machine lets them, and
// gives up a second after they stopped: a callback may wait for the very
// thread that ends the process, and a worker may be stuck in a read of a
// dead network mount.
//
// Exit destroys static objects in the reverse order of their making and runs
// the functions registered with atexit among them, in the same order. So the
// end is registered only once every static object that the workers and the
// message thread's work reach exists (those JUCE makes on first use
// included): they are made first, then the end is registered, as the first
// worker starts or the first instance is built, whichever comes first. An
// object that were made only later would go before the end; nothing that
// those threads use is made that way after this.
class ProcessEnd
{
public:
    // Any thread, as often as wanted: makes what the plug-in's threads use,
    // then registers the end. Returns at once after the first call.
    static void prepare();

    // Whether the process has begun to end.
    static bool hasBegun() noexcept;

    // Held by a callback of the plug-in on the message thread for as long as
    // it runs: the end waits for it. mayRun() is false once the process has
    // begun to end, and the callback then does nothing.
    class Callback
    {
    public:
        Callback() noexcept;
        ~Callback();

        bool mayRun() const noexcept { return allowed; }

        Callback (const Callback&) = delete;
        Callback& operator= (const Callback&) = delete;

    private:
        bool allowed;
    };
};
} // namespace trv
