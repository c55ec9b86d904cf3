#pragma once

#include <juce_core/juce_core.h>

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

// Creates an empty file, and only if nothing of that name exists: of any
// number of threads or processes trying one name at once, exactly one
// succeeds. False when the name is taken or the file cannot be made.
bool createNewFile (const juce::File& file);
} // namespace tsy
