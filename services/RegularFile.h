#pragma once

#include <juce_core/juce_core.h>

#include "services/PageAllocator.h"

namespace tsy
{
// Files named in stored documents and found in the preset folders are read
// only when they are regular files: opening a pipe or a device can block the
// reader for ever.
//
// Reads a whole regular file of at most maxBytes into out and returns an empty
// text, or returns why it cannot (out is then empty). The file is opened once,
// without waiting (a pipe or a device is refused on the open descriptor, so a
// file swapped for one after any earlier look cannot block the reader), and
// read through that same descriptor, never more than maxBytes + 1 bytes, so a
// file that grows meanwhile costs no more memory than the bound. When given,
// tooLarge tells whether the file was refused for its size.
juce::String readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out, bool* tooLarge = nullptr);
// The same into memory that goes back to the system when it goes, for large
// files read on a worker thread.
juce::String readRegularFile (const juce::File& file, size_t maxBytes, PageBytes& out, bool* tooLarge = nullptr);

// A file made by this process and marked as in use for as long as it holds
// it, so that every process can tell a file someone still writes from one
// left behind: on POSIX systems the mark is an advisory lock on a descriptor
// kept open, which the system drops when the process ends in any way, a crash
// included; on Windows the open handle itself keeps others from deleting it.
class HeldFile
{
public:
    HeldFile() = default;
    ~HeldFile() { release(); }

    // Creates an empty file, and only if nothing of that name exists: of any
    // number of threads or processes trying one name at once, exactly one
    // succeeds. False when the name is taken or the file cannot be made. The
    // file is held from then on, unless the system cannot mark it (a file
    // system without locks), in which case it is made all the same.
    bool create (const juce::File& file);

    // Lets the file go; it stays on the disk. Also done on destruction.
    void release();

private:
   #if JUCE_WINDOWS
    void* handle = nullptr;
   #else
    int descriptor = -1;
   #endif

    JUCE_DECLARE_NON_COPYABLE (HeldFile)
};

enum class Deletion
{
    deleted,
    held,  // a HeldFile of this or another process holds it: left alone
    failed // not held, but it could not be deleted
};

// Deletes a file unless a HeldFile holds it. A holder cannot take the file
// while it is being deleted, so a file is never deleted from under one.
Deletion deleteFileUnlessHeld (const juce::File& file);
} // namespace tsy
