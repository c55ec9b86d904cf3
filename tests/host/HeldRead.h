#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace host_testing
{
// Holds every read of one file, on any thread of the process, until it is
// released or goes: a file on a mount that stopped answering, or a disk
// waking up. The plug-in's own functions are hidden from the host, so the
// read is held where every library reaches the C library: the test program
// defines and exports its own `read`, which waits while a hold is armed for
// the file the descriptor names, and otherwise hands over to the C
// library's (or a sanitizer's) at once.
class HeldRead
{
public:
    explicit HeldRead (const juce::File& file);
    ~HeldRead();

    // Waits until a thread is held in a read of the file, for at most the
    // hang bound of a minute; returns that thread's id, or -1.
    pid_t waitUntilHeld();

    // Lets every held read go on, and reads of the file are no longer held.
    void release();

    HeldRead (const HeldRead&) = delete;
    HeldRead& operator= (const HeldRead&) = delete;
};
} // namespace host_testing
