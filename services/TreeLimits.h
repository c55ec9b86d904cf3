#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tsy
{
// Bounds on what is read from stored documents (plug-in state, preset files),
// so that no document can make loading, editing or saving it unboundedly
// slow. Beyond a bound the rest is left out and a fault is logged.

// More attributes than any element of the plug-in's documents holds by far.
// Saving an element costs time quadratic in its attributes.
constexpr int maxAttributesPerElement = 1024;

// Keeps at most maxAttributesPerElement attributes on the element and on every
// element below it, the first ones.
void limitAttributes (juce::XmlElement& xml);

// Removes the children of tree from index maxChildren on, and logs the fault
// text followed by the number removed. Returns that number.
int limitChildren (juce::ValueTree& tree, int maxChildren, const juce::String& fault);
} // namespace tsy
