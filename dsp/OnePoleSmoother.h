#pragma once

#include <juce_dsp/juce_dsp.h>

namespace tsy::dsp
{
// First-order low-pass value smoother: a stepping target becomes a smooth
// trajectory with a time constant in seconds (cutoff 1 / (2 pi T)). A
// topology-preserving one-pole, stepped one value at a time.
class OnePoleSmoother
{
public:
    // Prepared for 44100 Hz and two channels with a smoothing time of 1 s.
    OnePoleSmoother();

    // Clears state, target and output; keeps the cutoff, and with it the time.
    // A smoother prepared for no channel takes no target until it has stepped
    // once.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Times at or above about 16 microseconds move the cutoff; shorter ones are
    // stored only. A time of 0 or less passes the target straight through.
    void setSmoothingTime (double seconds);
    void setTargetValue (double value) noexcept
    {
        if (hasChannel)
            target = value;
    }
    void setCurrentValue (double value) noexcept { state = value; }

    // One step. Inline and free of calls: the position smoother steps its
    // scale with it every sample.
    double process() noexcept
    {
        if (! hasChannel)
        {
            hasChannel = true;
            target = 0.0;
        }
        const double y = step (state, target, gain);
        return smoothingTime > 0.0 ? y : target;
    }

    // The bare step of process, for a smoother that has a channel and a
    // positive time, on any number type: an owner that steps several
    // smoothers per sample may hold their states, targets and gains side by
    // side in a SIMD register, lane by lane the same arithmetic.
    template <typename Value>
    static Value step (Value& state, Value target, Value gain) noexcept
    {
        const Value v = gain * (target - state);
        const Value y = v + state;
        state = y + v;
        return y;
    }

    // What such an owner steps with: the state, the target, and the gain
    // g / (1 + g) that the cutoff gives.
    double getCurrentValue() const noexcept { return state; }
    double getTargetValue() const noexcept { return target; }
    double getGain() const noexcept { return gain; }

    double getSmoothingTime() const noexcept { return smoothingTime; }
    double getCutoffFrequency() const noexcept { return cutoff; }

private:
    void updateGain();

    double sampleRate = 44100.0;
    double cutoff = 1000.0;
    double gain = 0.0; // g / (1 + g), g = tan (pi cutoff / rate)
    double state = 0.0;
    double target = 0.0;
    double smoothingTime = 1.0;
    bool hasChannel = true;
};
} // namespace tsy::dsp
