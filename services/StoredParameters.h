#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tsy
{
// Brings the "PARAM" children of a stored tree (a restored state or a preset)
// to what the parameter state itself would write, before it takes them: one
// child per parameter it knows, the first of its id (later duplicates and
// unknown ids are dropped), "id" as its first property (a preset is merged by
// each child's first property, so a "PARAM" whose first property is its value
// would be merged into whichever parameter holds that value, and one whose id
// is unknown into the first "PARAM"), and a "value" that the parameter can hold
// (limited to its range and put onto its steps). A "value" that is not a
// finite number is dropped, so the parameter keeps its default or current
// value instead of taking an absurd one; so is one that is not text or a
// number (binary data, which a document stores as a "base64:" attribute).
// Values the parameter can hold are left in their own digits.
void sanitiseStoredParameters (juce::ValueTree& stored, const juce::AudioProcessorValueTreeState& parameters);
} // namespace tsy
