/*
 * Interposes the process's read so that a test can stall reads of one file. A call first passes
 * through holdIfHeldFile, which parks the calling thread while the descriptor's path equals
 * heldPath, then goes on to the next read in link order. The state is global to the process, so
 * only one HeldRead can be in force at a time.
 */
#include "HeldRead.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
std::atomic<bool> armed { false }; // read without a lock by every read
std::mutex mutex;                    // guards what follows
std::condition_variable changed;
std::string heldPath;
bool holding = false;
pid_t heldThread = -1;

void holdIfHeldFile (int descriptor)
{
    if (! armed.load())
        return;
    char name[PATH_MAX];
    const auto link = "/proc/self/fd/" + std::to_string (descriptor);
    // Descriptor 7 gives /proc/self/fd/7; readlink adds no terminating zero, so length bounds the
    // name.
    const auto length = ::readlink (link.c_str(), name, sizeof (name));
    std::unique_lock<std::mutex> lock (mutex);
    if (! holding || length <= 0 || std::string (name, (size_t) length) != heldPath)
        return;
    heldThread = (pid_t) ::syscall (SYS_gettid);
    changed.notify_all();
    // Waiting gives up the mutex, so release() can take it to clear holding.
    changed.wait (lock, [] { return ! holding; });
}
} // namespace

// The program exports it (see tests/CMakeLists.txt), so that every library,
// the plug-in among them, reaches it rather than the C library's.
extern "C" ssize_t read (int descriptor, void* buffer, size_t size)
{
    using Read = ssize_t (*) (int, void*, size_t);
    static const auto next = reinterpret_cast<Read> (::dlsym (RTLD_NEXT, "read"));
    holdIfHeldFile (descriptor);
    return next (descriptor, buffer, size);
}

namespace host_testing
{
HeldRead::HeldRead (const juce::File& file)
{
    // The /proc link shows a path with symbolic links resolved, so heldPath must be resolved to
    // match.
    char* resolved = ::realpath (file.getFullPathName().toRawUTF8(), nullptr);
    {
        const std::lock_guard<std::mutex> lock (mutex);
        heldPath = resolved != nullptr ? resolved : file.getFullPathName().toStdString();
        holding = true;
        heldThread = -1;
    }
    std::free (resolved);
    armed.store (true);
}

HeldRead::~HeldRead()
{
    release();
}

pid_t HeldRead::waitUntilHeld()
{
    std::unique_lock<std::mutex> lock (mutex);
    // Testing heldThread also finds a read held before this call.
    changed.wait_for (lock, std::chrono::minutes (1), [] { return heldThread >= 0; });
    return heldThread;
}

void HeldRead::release()
{
    armed.store (false);
    {
        const std::lock_guard<std::mutex> lock (mutex);
        holding = false;
    }
    changed.notify_all();
}
} // namespace host_testing
