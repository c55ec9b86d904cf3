#pragma once

#include <juce_core/juce_core.h>

namespace tsy
{
// The size of a regular file, found without opening it; -1 for anything else
// (a pipe, a device, a folder, nothing). Files named in stored documents and
// found in the preset folders are opened only when they are regular files:
// opening a pipe or a device can block the reader for ever.
juce::int64 regularFileSize (const juce::File& file);
} // namespace tsy
