#pragma once

// What the fuzz tests share: the instance under test with its checks, and the
// bar that every input must pass (no hang, bounded memory, and whatever the
// input's run reports).

#include <gtest/gtest.h>

#include "HostileInput.h"
#include "MessageLoopSupport.h"
#include "core/TravulonProcessor.h"
#include "services/XmlGate.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace testing_support
{
// CPU seconds after which the watchdog stops a runaway input.
inline constexpr double runawayCpuSeconds = 10.0;
inline constexpr int fuzzBlockSize = 256;

// Inputs per run are chosen so that the fuzz tests take about 20 s in an
// optimised build and about a minute and a half with AddressSanitizer.
// TRAVULON_FUZZ_INPUTS and TRAVULON_FUZZ_SEED set other counts and seeds,
// for longer runs by hand.
inline int inputCount (int usual)
{
    const char* count = std::getenv ("TRAVULON_FUZZ_INPUTS");
    return count != nullptr ? std::atoi (count) : usual;
}

inline juce::int64 seed (juce::int64 usual)
{
    const char* seed = std::getenv ("TRAVULON_FUZZ_SEED");
    return seed != nullptr ? std::atoll (seed) : usual;
}

class FuzzTarget
{
public:
    FuzzTarget() { makeProcessor(); }

    void makeProcessor()
    {
        processor.reset();
        processor = std::make_unique<trv::TravulonProcessor>();
        processor->prepareToPlay (48000.0, fuzzBlockSize);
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
        flushMessages();
    }

    // Blocks through the host call, then one block through the engine alone,
    // whose samples must all be finite before any guard sees them. Returns a
    // description of the first sample that is not.
    juce::String process()
    {
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), fuzzBlockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < 3; ++b)
        {
            fillSine (buffer);
            processor->processBlock (buffer, midi);
        }

        fillSine (buffer);
        juce::dsp::AudioBlock<float> work (buffer.getArrayOfWritePointers(), 1, 0, (size_t) fuzzBlockSize);
        processor->engine.processPosition (fuzzBlockSize);
        processor->engine.processAudio (work, buffer);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < fuzzBlockSize; ++i)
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
        for (int i = 0; i < fuzzBlockSize; ++i)
            buffer.setSample (0, i, 0.5f * std::sin ((float) (phase++) * 0.0625f));
    }

    std::unique_ptr<trv::TravulonProcessor> processor;
    int phase = 0;
};

// Runs one input under the bar; reports through gtest what it broke.
class Bar
{
public:
    // cpuSecondsPerInput: a bar on the CPU time of the whole process for each
    // input (a state may be restored on another thread), 0 for none. CPU time,
    // unlike the wall clock, does not grow when other programs load the machine.
    explicit Bar (const char* suiteName, double cpuSecondsPerInput = 0.0)
        : name (suiteName), cpuSecondsPerInput (cpuSecondsPerInput), startPeak (peakMegabytes())
    {
    }

    void check (const std::string& input, const std::function<juce::String()>& run)
    {
        if (const char* path = std::getenv ("TRAVULON_FUZZ_INPUT"))
            std::ofstream (path, std::ios::binary).write (input.data(), (std::streamsize) input.size());

        const auto peakBefore = peakMegabytes();
        const auto startCpu = processCpuSeconds();
        juce::String fault;
        {
            testing_support::Watchdog dog (runawayCpuSeconds, [&input] { return printable (input); });
            fault = run();
        }
        const auto cpuSeconds = processCpuSeconds() - startCpu;
        if (cpuSecondsPerInput > 0.0 && cpuSeconds > cpuSecondsPerInput * sanitizerSlowdown)
            fault << "used " << juce::String (cpuSeconds, 2) << " s of CPU";
        if (peakMegabytes() - peakBefore > 300.0 * sanitizerSlowdown)
            fault << "memory peak rose by " << juce::String (peakMegabytes() - peakBefore, 0) << " MB";
        if (fault.isEmpty())
            return;
        if (const char* path = std::getenv ("TRAVULON_FUZZ_INPUT"))
            std::ofstream (std::string (path) + ".failed-" + std::to_string (failures), std::ios::binary)
                .write (input.data(), (std::streamsize) input.size());
        if (++failures <= 5)
            ADD_FAILURE() << name << ": " << fault << "\ninput: " << printable (input);
    }

    ~Bar()
    {
        EXPECT_LT (peakMegabytes() - startPeak, 500.0 * sanitizerSlowdown) << name;
    }

private:
    const char* name;
    double cpuSecondsPerInput;
    double startPeak;
    int failures = 0;
};

inline juce::String checkAfterLoad (FuzzTarget& target)
{
    auto fault = target.process();
    if (fault.isEmpty())
        fault = target.checkSaveRestoresToItself();
    // A state that failed stays in place when the next input is refused: the
    // next inputs are checked on a fresh instance.
    if (fault.isNotEmpty())
        target.makeProcessor();
    return fault;
}
} // namespace testing_support
