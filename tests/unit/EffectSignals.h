#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

// Small signal fixtures shared by the effect tests.
namespace effect_signals
{
// Runs a sine of the given frequency through `process` (called with one mono
// block of blockSize samples at a time) and returns the ratio of output to
// input RMS over the second half, after the filters have settled.
template <typename Process>
double sineGain (Process&& process, double sampleRate, double frequency, int numSamples = 16384, int blockSize = 256)
{
    juce::AudioBuffer<float> buffer (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

    const auto inRms = buffer.getRMSLevel (0, numSamples / 2, numSamples / 2);
    juce::dsp::AudioBlock<float> all (buffer);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        auto block = all.getSubBlock ((size_t) start, (size_t) juce::jmin (blockSize, numSamples - start));
        process (block);
    }
    return buffer.getRMSLevel (0, numSamples / 2, numSamples / 2) / inRms;
}

inline double toDecibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

// A mono buffer holding one unit impulse at sample `at`.
inline juce::AudioBuffer<float> makeImpulse (int numSamples, int at = 0)
{
    juce::AudioBuffer<float> buffer (1, numSamples);
    buffer.clear();
    buffer.setSample (0, at, 1.0f);
    return buffer;
}

// Index of the sample of largest magnitude in channel 0.
inline int peakIndex (const juce::AudioBuffer<float>& buffer)
{
    const auto* data = buffer.getReadPointer (0);
    int best = 0;
    for (int i = 1; i < buffer.getNumSamples(); ++i)
        if (std::abs (data[i]) > std::abs (data[best]))
            best = i;
    return best;
}
} // namespace effect_signals
