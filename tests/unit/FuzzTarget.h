#pragma once

// The plug-in as the fuzz tests drive it: one instance that takes inputs as a
// host hands them over, plays blocks and saves.

#include "HostileInput.h"
#include "core/TravulonProcessor.h"
#include "services/XmlGate.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace testing_support
{
// Peak resident memory of the process in MB, 0 where it cannot be read.
inline double peakMegabytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::atof (line.c_str() + 6) / 1024.0;
    return 0.0;
}

class FuzzTarget
{
public:
    static constexpr int blockSize = 256;

    FuzzTarget() { makeProcessor(); }

    void makeProcessor()
    {
        processor.reset();
        processor = std::make_unique<trv::TravulonProcessor>();
        processor->prepareToPlay (48000.0, blockSize);
    }

    trv::TravulonProcessor& p() { return *processor; }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block) { processor->setStateInformation (block.getData(), (int) block.getSize()); }

    // As a host does from its own thread: the restore is applied on the
    // message thread later, saves in between give the restored document.
    void restoreFromAnotherThread (const juce::MemoryBlock& block)
    {
        std::thread ([&] {
            restore (block);
            save();
        }).join();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // Blocks through the host call, then one block through the engine alone,
    // whose samples must all be finite before any guard sees them. Returns a
    // description of the first sample that is not.
    juce::String process()
    {
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < 3; ++b)
        {
            fillSine (buffer);
            processor->processBlock (buffer, midi);
        }

        fillSine (buffer);
        juce::dsp::AudioBlock<float> work (buffer.getArrayOfWritePointers(), 1, 0, (size_t) blockSize);
        processor->engine.processPosition (blockSize);
        processor->engine.processAudio (work, buffer);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return "sample " + juce::String (buffer.getSample (c, i)) + " at channel " + juce::String (c) + ", #" + juce::String (i);
        return {};
    }

    // The plug-in's save is a document the gate passes and that restores to
    // the same save; returns what went wrong.
    juce::String checkSaveRestoresToItself()
    {
        const auto first = save();
        const auto length = first.getSize() > 9 ? first.getSize() - 9 : 0;
        if (const auto fault = tsy::XmlGate::findFault (static_cast<const char*> (first.getData()) + 8, length,
                                                        tsy::XmlGate::documentRules());
            fault.isNotEmpty())
            return "the save is refused: " + fault;
        restore (first);
        const auto second = save();
        if (second == first)
            return {};
        const auto a = testing_support::bytesOf (first), b = testing_support::bytesOf (second);
        size_t at = 8; // after the header, whose length differs too
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        const auto from = at > 120 ? at - 120 : 0;
        return "the save restores to another save, from byte " + juce::String ((int) at) + ":\n"
               + printable (a.substr (from, 300)) + "\n" + printable (b.substr (from, 300));
    }

private:
    void fillSine (juce::AudioBuffer<float>& buffer)
    {
        buffer.clear();
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, 0.5f * std::sin ((float) (phase++) * 0.0625f));
    }

    std::unique_ptr<trv::TravulonProcessor> processor;
    int phase = 0;
};

} // namespace testing_support
