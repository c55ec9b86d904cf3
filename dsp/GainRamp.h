#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace trv
{
// A gain that glides linearly to every new value over a set time. Each ramp
// starts from where the gain stands, takes floor (time * rate) samples, adds
// the same step for every sample but the last, which lands on the value; the
// sums are those of a linear juce::SmoothedValue, in a loop of its own that
// keeps the gain in a register rather than a call per sample.
class GainRamp
{
public:
    // Starts from silence, as a new effect fades in from it.
    GainRamp() = default;

    // Ramps take this long from the next preparation or reset on.
    void setRampDuration (double seconds) noexcept
    {
        if (juce::approximatelyEqual (seconds, rampSeconds))
            return;
        rampSeconds = seconds;
        reset();
    }

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
    }

    // Ends a ramp on its value and takes the ramp time at the prepared rate.
    void reset() noexcept
    {
        if (sampleRate <= 0.0)
            return;
        rampSamples = static_cast<int> (std::floor (rampSeconds * sampleRate));
        current = target;
        remaining = 0;
    }

    // A new value: ramped to, or taken at once before any preparation or
    // with a ramp shorter than a sample.
    void setTarget (float value) noexcept
    {
        if (juce::approximatelyEqual (value, target))
            return;
        target = value;
        if (rampSamples <= 0)
        {
            current = value;
            remaining = 0;
            return;
        }
        remaining = rampSamples;
        step = (target - current) / static_cast<float> (remaining);
    }

    float getTarget() const noexcept { return target; }
    bool isRamping() const noexcept { return remaining > 0; }

    // Scales every channel of the block by the gain of each sample.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto n = static_cast<int> (block.getNumSamples());
        Glide after { current, remaining };
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
            after = apply (block.getChannelPointer (ch), n);
        current = after.current;
        remaining = after.remaining;
    }

private:
    struct Glide
    {
        float current;
        int remaining;
    };

    // One channel from the ramp's present state; gives the state after it.
    Glide apply (float* samples, int n) const noexcept
    {
        Glide g { current, remaining };
        int i = 0;
        if (g.remaining > 0)
        {
            const int gliding = juce::jmin (n, g.remaining - 1);
            float c = g.current;
            for (; i < gliding; ++i)
            {
                c += step;
                samples[i] *= c;
            }
            g.current = c;
            g.remaining -= gliding;
            if (i < n)
            {
                g.current = target;
                g.remaining = 0;
            }
        }
        // Unity leaves every sample as it is, a not-a-number included.
        if (i < n && target != 1.0f)
            juce::FloatVectorOperations::multiply (samples + i, target, n - i);
        return g;
    }

    double sampleRate = 0.0;
    double rampSeconds = 0.0;
    int rampSamples = 0;
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int remaining = 0;
};
} // namespace trv
