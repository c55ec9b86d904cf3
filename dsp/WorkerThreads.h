#pragma once

#include <cstdint>
#include <functional>

namespace trv
{
// The plug-in's background threads (the reverbs' workers), kept track of so
// that neither an instance that goes nor the end of the process waits for one
// longer than a bound.
//
// A worker that is told to stop returns at its next check, except from a
// read that does not return (a file on a network mount that stopped
// answering). Nobody joins a worker that is told to stop: it frees what it
// holds itself. Its code stays in place for when such a read returns, as the
// library is linked never to be unloaded; at the end of the process the
// workers are told to stop and waited for while they work on, and a second
// at most once none does (ProcessEnd), and none starts any more.
class WorkerThreads
{
public:
    using Id = std::uint64_t;

    // Runs work on a thread of its own. stop is called (from another thread)
    // to make work return; it must return soon after, but for a read in
    // progress. Returns 0, and runs nothing, when the process may not make
    // another thread (its user is at its limit of threads) or is ending.
    static Id start (std::function<void()> work, std::function<void()> stop);

    // Tells a worker to stop and returns at once. 0 names no worker.
    static void stop (Id worker);

    // How many workers have not returned yet.
    static int running();

    // Waits until no worker runs, for at most timeoutMs; returns whether none does.
    static bool waitUntilNoneRuns (int timeoutMs);

    // What the end of the process does: tells every worker to stop and waits
    // for them for as long as they run or wait for a processor, and no more
    // than noProgressMs once none does (those stuck in a read). Returns
    // whether all of them returned.
    static bool stopAll (int noProgressMs);
};
} // namespace trv
