#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/ParameterLayout.h"

namespace testing_support
{
// A processor that does nothing, for tests of what a processor owns.
class DoNothingProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "DoNothingProcessor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// A do-nothing processor that owns a parameter state built from the plug-in's
// parameter layout, for tests that need the real parameters without the
// whole plug-in.
class ParameterStateProcessor : public DoNothingProcessor
{
public:
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState state { *this, &undoManager, "TRAVULON_PARAMS", trv::createParameterLayout() };
};
} // namespace testing_support
