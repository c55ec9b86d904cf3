#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tsy
{
// Brings the "PARAM" children of a stored tree (a restored state or a preset)
// to what the parameter state itself would write, before it takes them: one
// child per parameter it knows, the first of its id (later duplicates and
// unknown ids are dropped), and a "value" that the parameter can hold
// (limited to its range and put onto its steps). A "value" that is not a
// finite number is dropped, so the parameter keeps its default or current
// value instead of taking an absurd one. Values the parameter can hold are left
// in their own digits.
void sanitiseStoredParameters (juce::ValueTree& stored, const juce::AudioProcessorValueTreeState& parameters);
} // namespace tsy
