#include "dsp/SmoothedDelayLine.h"

#include <cmath>

namespace trv
{
SmoothedDelayLine::SmoothedDelayLine()
    : delayTimes (1)
{
    setRampDuration (defaultRampSeconds, true);
}

void SmoothedDelayLine::prepare (double sampleRate, int blockSize)
{
    line.setMaximumDelayInSamples (juce::jmax (minimumCapacity, juce::roundToInt (10.0 * sampleRate)));

    // The chain hands every effect one mono block.
    spec = { sampleRate, (juce::uint32) juce::jmax (0, blockSize), 1 };
    line.prepare (spec);

    const auto channels = juce::jmax ((size_t) spec.numChannels, (size_t) 1);
    delayTimes.resize (channels);
    inputs.resize (channels);
    line.reset();

    setRampDuration (rampSeconds, true);
    resetPending = true;
}

void SmoothedDelayLine::setRampDuration (double seconds, bool force)
{
    if (spec.sampleRate <= 0.0)
        return;

    if (juce::approximatelyEqual (seconds, rampSeconds) && ! force)
        return;

    rampSeconds = seconds;
    for (auto& time : delayTimes)
        time.reset (spec.sampleRate, rampSeconds);
}

void SmoothedDelayLine::setDelay (double delayInSamples)
{
    if (juce::approximatelyEqual (delayInSamples, delayTimes.front().getTargetValue()) && ! resetPending)
        return;

    // A delay below one sample would read the frame before it is written, one
    // beyond the line's length or not a number outside its memory.
    const auto target = std::isfinite (delayInSamples) ? juce::jlimit (1.0, (double) getMaximumDelay(), delayInSamples) : 1.0;
    for (auto& time : delayTimes)
    {
        if (resetPending)
            time.setCurrentAndTargetValue (target);
        else
            time.setTargetValue (target);
    }
    resetPending = false;
}

void SmoothedDelayLine::clear()
{
    if (spec.numChannels > 0)
        line.reset();
    setRampDuration (rampSeconds, true);
    resetPending = true;
}

void SmoothedDelayLine::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channels = juce::jmin (block.getNumChannels(), (size_t) spec.numChannels, inputs.size());
    const auto samples = block.getNumSamples();

    if (channels == 1 && ! delayTimes.front().isSmoothing())
    {
        // A steady delay (the usual case) is set once for the block: every
        // sample would set the same value again. The line keeps one delay for
        // all its channels, so this holds for one channel only.
        line.setDelay ((float) delayTimes.front().getNextValue());
        auto* data = block.getChannelPointer (0);
        for (size_t i = 0; i < samples; ++i)
        {
            const auto input = data[i];
            data[i] = line.popSample (0, -1.0f, true);
            line.pushSample (0, input);
        }
        return;
    }

    for (size_t i = 0; i < samples; ++i)
    {
        // Every frame is read before its input is written: a delay of t
        // samples returns the input of t samples earlier.
        for (size_t c = 0; c < channels; ++c)
        {
            inputs[c] = block.getSample ((int) c, (int) i);
            const auto delay = (float) delayTimes[c].getNextValue();
            block.setSample ((int) c, (int) i, line.popSample ((int) c, delay, true));
        }

        for (size_t c = 0; c < channels; ++c)
            line.pushSample ((int) c, inputs[c]);
    }
}

MappingCurve makeDelayTimeMapping()
{
    MappingCurve curve ("T", { 0.0, 2.0 }, 0.0, {});
    curve.setStartText ("0 ms");
    curve.setEndText ("5 s");
    curve.setJustification (juce::Justification::left);
    return curve;
}

double travelDelayInSamples (double distance, double metresPerUnit, double sampleRate) noexcept
{
    return metresPerUnit * distance / 343.0 * sampleRate;
}

juce::String delayTimeText (double seconds)
{
    if (seconds < 1.0)
        return juce::String (juce::roundToInt (seconds * 1000.0)) + " ms";

    return juce::String (seconds, 2) + " s";
}
} // namespace trv
