#include "dsp/OnePoleSmoother.h"

#include <algorithm>

namespace tsy::dsp
{
namespace
{
constexpr double highestCutoff = 10000.0;

double cutoffForTime (double seconds)
{
    return 1.0 / (juce::MathConstants<double>::twoPi * seconds);
}
} // namespace

OnePoleSmoother::OnePoleSmoother()
{
    filter.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    prepare ({ 44100.0, 0, 2 });
    smoothingTime = 1.0;
    filter.setCutoffFrequency (cutoffForTime (1.0));
}

void OnePoleSmoother::prepare (const juce::dsp::ProcessSpec& spec)
{
    auto safe = spec;
    safe.sampleRate = std::max (1.0, spec.sampleRate);
    safe.numChannels = std::max (1u, spec.numChannels);
    filter.prepare (safe); // resets the state and recomputes the coefficient for the kept cutoff

    targets.assign (spec.numChannels, 0.0);
    outputs.assign (spec.numChannels, 0.0);
}

void OnePoleSmoother::setSmoothingTime (double seconds)
{
    if (juce::approximatelyEqual (seconds, smoothingTime))
        return;

    smoothingTime = seconds;
    if (seconds > 0.0 && cutoffForTime (seconds) < highestCutoff)
        filter.setCutoffFrequency (cutoffForTime (seconds));
}

void OnePoleSmoother::setTargetValue (double value)
{
    std::fill (targets.begin(), targets.end(), value);
}

void OnePoleSmoother::setCurrentValue (double value)
{
    filter.reset (value);
    std::fill (outputs.begin(), outputs.end(), value);
}

void OnePoleSmoother::restoreLists()
{
    targets.assign (1, 0.0);
    outputs.resize (1, 0.0);
}
} // namespace tsy::dsp
