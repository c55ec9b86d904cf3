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

    // One step. Inline and free of calls: the position smoother steps seven
    // of these per sample.
    double process() noexcept
    {
        if (! hasChannel)
        {
            hasChannel = true;
            target = 0.0;
        }
        const double y = processPrepared();
        return smoothingTime > 0.0 ? y : target;
    }

    // The step of process for a smoother that has a channel and a positive
    // time, without the checks: an owner stepping several smoothers per
    // sample that knows both can keep its chain of steps free of branches.
    double processPrepared() noexcept
    {
        const double v = gain * (target - state);
        const double y = v + state;
        state = y + v;
        return y;
    }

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
