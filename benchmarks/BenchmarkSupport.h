#pragma once

// What the benchmark programs share: the format they play, the tone they feed
// in, reverbs for a chain and the wait until a chain's reverbs play.
#include "core/TravulonProcessor.h"
#include "dsp/ReverbEffect.h"

#include <cmath>
#include <vector>

namespace trv::bench
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int outputs = 12; // 7.1.4

// The same mono block of a tone is copied in before every block, as a host
// copies its input in.
inline const float* toneBlock()
{
    static const std::vector<float> tone = [] {
        std::vector<float> t (blockSize);
        for (int i = 0; i < blockSize; ++i)
            t[(size_t) i] = 0.25f * std::sin (0.0625f * (float) i);
        return t;
    }();
    return tone.data();
}

inline void fillInput (juce::AudioBuffer<float>& buffer)
{
    buffer.copyFrom (0, 0, toneBlock(), blockSize);
}

inline const juce::StringArray& impulseNames()
{
    static const juce::StringArray names = [] {
        trv::TravulonProcessor p;
        juce::StringArray result;
        for (const auto& response : p.engine.renderer.getImpulseResponses())
            result.add (response.name);
        return result;
    }();
    return names;
}

// A reverb's tree on a built-in response or a file; an all-wet one (its "Mix"
// curve at 100 %) gives silence until it has an engine.
inline juce::ValueTree reverbTree (const juce::String& impulse, bool allWet = false)
{
    juce::ValueTree reverb ("Effect", { { "Type", "Reverb" }, { "impulse", impulse } });
    if (allWet)
        reverb.appendChild (juce::ValueTree ("mapping", { { "name", "Mix" }, { "value", 0.0 } }), nullptr);
    return reverb;
}

// Runs blocks until every reverb of the tree is in the running chain (an
// added effect joins it at the next block) and plays its response (its size
// is 0 until its engine arrives), and the switch-over fade is over.
inline void settle (trv::TravulonProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    const auto loaded = [&p] {
        int wanted = 0, ready = 0;
        for (const auto& effect : p.engine.renderer.getTree())
            if (effect.getProperty ("Type").toString() == "Reverb")
                ++wanted;
        for (const auto& effect : p.engine.renderer.getChain())
            if (auto* reverb = dynamic_cast<trv::ReverbEffect<float>*> (effect.get()))
            {
                if (reverb->getReverb().isLoading() || reverb->getReverb().getCurrentImpulseSize() <= 1)
                    return false;
                ++ready;
            }
        return ready == wanted;
    };
    for (int i = 0; i < 2000 && ! loaded(); ++i)
    {
        fillInput (buffer);
        p.processBlock (buffer, midi);
        juce::Thread::sleep (2);
    }
    for (int i = 0; i < 200; ++i)
    {
        fillInput (buffer);
        p.processBlock (buffer, midi);
    }
}
} // namespace trv::bench
