#pragma once

#include <cstdint>
#include <functional>

namespace trv
{
// The plug-in's background threads (the reverbs' workers), kept track of so
// that neither an instance that goes nor the library's unload waits for one
// longer than a bound.
//
// A worker that is told to stop returns at its next check, except from a
// read that does not return (a file on a network mount that stopped
// answering). Nobody joins a worker that is told to stop: it frees what it
// holds itself. One that has not returned a second after it was told keeps
// the library loaded from then on, so that its code stays in place for when
// its read returns; the unload waits for the others for at most a second.
class WorkerThreads
{
public:
    using Id = std::uint64_t;

    // Runs work on a thread of its own. stop is called (from another thread)
    // to make work return; it must return soon after, but for a read in
    // progress.
    static Id start (std::function<void()> work, std::function<void()> stop);

    // Tells a worker to stop and returns at once.
    static void stop (Id worker);

    // How many workers have not returned yet.
    static int running();

    // Waits until no worker runs, for at most timeoutMs; returns whether none does.
    static bool waitUntilNoneRuns (int timeoutMs);

    // What the library's unload does: tells every worker to stop and waits
    // for them for at most timeoutMs. Returns whether all of them returned.
    static bool stopAll (int timeoutMs);

    // For tests: whether a stuck worker has made the library stay loaded.
    static bool isLibraryKeptLoaded();
};
} // namespace trv
