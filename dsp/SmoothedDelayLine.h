#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/MappingCurve.h"

#include <vector>

namespace trv
{
// The "T" mapping: the travel distance in room units, 0 to 2.
MappingCurve makeDelayTimeMapping();

// A delay line whose per-channel delay time glides linearly to every new
// value, so that a moving source is heard with a Doppler shift rather than
// with clicks. Memory is sized in prepare; process allocates nothing.
class SmoothedDelayLine
{
public:
    // The line always holds at least this many samples, and at least 10 s.
    static constexpr int minimumCapacity = 960000;
    static constexpr double defaultRampSeconds = 0.1;

    SmoothedDelayLine();

    // Sizes the line for one channel at the given rate and clears it.
    void prepare (double sampleRate, int blockSize);

    // Ramp length of every later delay change. Ignored until prepared; the
    // same length is taken again only when forced, which also ends any ramp.
    void setRampDuration (double seconds, bool force);

    // The delay time (in samples, at least 1) that the next samples move to:
    // at once after prepare or clear, else along a ramp.
    void setDelay (double delayInSamples);

    // Empties the line and ends the ramps; the next setDelay jumps.
    void clear();

    // Delays the block in place, channel by channel, as far as the line has
    // channels.
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

    double getSampleRate() const noexcept { return spec.sampleRate; }
    double getTargetDelay() const noexcept { return delayTimes.front().getTargetValue(); }
    double getCurrentDelay() const noexcept { return delayTimes.front().getCurrentValue(); }
    int getMaximumDelay() const noexcept { return line.getMaximumDelayInSamples(); }

private:
    juce::dsp::ProcessSpec spec { 0.0, 0, 0 };
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line { minimumCapacity };
    std::vector<float> inputs;
    std::vector<juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>> delayTimes;
    double rampSeconds = defaultRampSeconds;
    bool resetPending = true;
};

// Delay in samples for a travel distance in room units, with the room scale
// in metres per unit and sound at 343 m/s.
double travelDelayInSamples (double distance, double metresPerUnit, double sampleRate) noexcept;

// "500 ms" below one second, "1.50 s" from one second on.
juce::String delayTimeText (double seconds);
} // namespace trv
