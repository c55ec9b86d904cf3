#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tsy
{
// Bounds on what is read from stored documents (plug-in state, preset files),
// so that no document can make loading, editing or saving it unboundedly
// slow. Beyond a bound the rest is left out and a fault is logged.

// More attributes than any element of the plug-in's documents holds by far.
// Saving an element costs time quadratic in its attributes. The XML gate
// (XmlGate.h) keeps the first ones of each element.
constexpr int maxAttributesPerElement = 1024;

// Removes the children of tree from index maxChildren on, and logs the fault
// text followed by the number removed. Returns that number.
int limitChildren (juce::ValueTree& tree, int maxChildren, const juce::String& fault);
} // namespace tsy
