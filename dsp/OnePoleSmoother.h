#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace tsy::dsp
{
// First-order low-pass value smoother: a stepping target becomes a smooth
// trajectory with a time constant in seconds (cutoff 1 / (2 pi T)). Only
// channel 0 is stepped; the other list entries follow the owner's calls.
class OnePoleSmoother
{
public:
    // Prepared for 44100 Hz and two channels with a smoothing time of 1 s.
    OnePoleSmoother();

    // Clears state, targets and outputs; keeps the cutoff, and with it the time.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Times at or above about 16 microseconds move the cutoff; shorter ones are
    // stored only. A time of 0 or less passes the target straight through.
    void setSmoothingTime (double seconds);
    void setTargetValue (double value);
    void setCurrentValue (double value);

    // One step of channel 0. Inline: the position smoother steps seven of
    // these per sample.
    double process()
    {
        if (targets.empty())
            restoreLists();

        outputs[0] = filter.processSample (0, targets[0]);
        return smoothingTime > 0.0 ? outputs[0] : targets[0];
    }

    double getSmoothingTime() const noexcept { return smoothingTime; }
    double getCutoffFrequency() const noexcept { return filter.getCutoffFrequency(); }

private:
    // Gives a smoother without lists (never a prepared one) one channel.
    void restoreLists();

    juce::dsp::FirstOrderTPTFilter<double> filter;
    std::vector<double> targets;
    std::vector<double> outputs;
    double smoothingTime = 1.0;
};
} // namespace tsy::dsp
