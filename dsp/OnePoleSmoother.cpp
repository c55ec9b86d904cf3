/*
 * Turns a smoothing time into the gain that process steps with. The time gives the cutoff, and
 * cutoff and sample rate give the gain, so a change to either goes through updateGain.
 */
#include "dsp/OnePoleSmoother.h"

#include <algorithm>
#include <cmath>

namespace tsy::dsp
{
namespace
{
constexpr double highestSmootherCutoff = 10000.0;

double smootherCutoffForTime (double seconds)
{
    return 1.0 / (juce::MathConstants<double>::twoPi * seconds);
}
} // namespace

OnePoleSmoother::OnePoleSmoother()
{
    prepare ({ 44100.0, 0, 2 });
    // Set directly, because setSmoothingTime (1.0) would return early: the member already holds 1.
    smoothingTime = 1.0;
    cutoff = smootherCutoffForTime (1.0);
    updateGain();
}

void OnePoleSmoother::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = std::max (1.0, spec.sampleRate);
    updateGain();
    state = 0.0;
    target = 0.0;
    hasChannel = spec.numChannels > 0;
}

void OnePoleSmoother::updateGain()
{
    const double g = std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    gain = g / (1.0 + g);
}

void OnePoleSmoother::setSmoothingTime (double seconds)
{
    if (juce::approximatelyEqual (seconds, smoothingTime))
        return;

    smoothingTime = seconds;
    // The sign is tested first, so a time of 0 is never divided by.
    if (seconds > 0.0 && smootherCutoffForTime (seconds) < highestSmootherCutoff)
    {
        cutoff = smootherCutoffForTime (seconds);
        updateGain();
    }
}
} // namespace tsy::dsp
