/*
 * Synthesises sound one sample at a time by passing a phase in [0, 1) to a swappable generator
 * function and writing the scaled result to each channel. applyStep() hands a step's shape to
 * setToneType() and, on a new frequency, zeroes phaseIncrement so that the next block derives it
 * again. prepareToPlay() should supply the real rate before rendering, since increments and step
 * lengths depend on it. The lock guards generator, which another thread may replace.
 */
#include "dsp/TestTone.h"

#include <cmath>

namespace tsy
{
TestToneSource::TestToneSource (std::vector<Step> stepList)
    : steps (std::move (stepList)), random (juce::Time::currentTimeMillis())
{
    jassert (! steps.empty());
    // A release build drops the assertion, so an empty list gets one default step; later code
    // indexes steps without a check.
    if (steps.empty())
        steps.push_back ({});

    applyStep (0);
    currentStep = 0;
}

void TestToneSource::setToneType (TestTone::Type type)
{
    if ((int) type == currentType.load())
        return;

    const juce::ScopedLock sl (lock);
    switch (type)
    {
        case TestTone::sine:
            generator = [] (double p) { return (float) std::sin (6.283185307179586 * p); };
            break;
        case TestTone::square:
            generator = [] (double p) { return p > 0.5 ? 1.0f : -1.0f; };
            break;
        case TestTone::saw:
            generator = [] (double p) { return (float) (2.0 * p) - 1.0f; };
            break;
        case TestTone::noise:
            generator = [this] (double) { return random.nextFloat() * 2.0f - 1.0f; };
            break;
        case TestTone::silence:
            generator = [] (double) { return 0.0f; };
            break;
        // Returns before the store below, so currentType is not overwritten by a request that
        // installs nothing.
        case TestTone::keep:
            return;
        default:
            break; // unknown shapes are remembered but keep the current generator
    }
    currentType = (int) type;
}

void TestToneSource::prepareToPlay (int, double rate)
{
    phase = 0.0;
    phaseIncrement = 0.0;

    if (rate > 0.0)
    {
        sampleRate = rate;
        applyStep (0);
        currentStep = 0;
        samplesLeft = stepLengthInSamples (0);
    }
}

void TestToneSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const auto& blockStep = steps[currentStep];
    if (phaseIncrement.load() == 0.0)
        phaseIncrement = blockStep.frequency / sampleRate;

    const double increment = phaseIncrement.load();
    const float gain = blockStep.gain;
    auto& buffer = *info.buffer;

    for (int i = 0; i < info.numSamples; ++i)
    {
        float x = 0.0f;
        {
            // Held only around the call, so another thread can swap the shape between two samples
            // but not while generator runs.
            const juce::ScopedLock sl (lock);
            if (generator)
                x = generator (phase);
        }

        // Wrap by whole periods so that any increment, even one of several
        // periods or a negative one, keeps the phase within [0, 1).
        phase += increment;
        if (! (phase >= 0.0 && phase < 1.0))
        {
            phase -= std::floor (phase);
            // A tiny negative phase can round up to exactly 1: -1e-20 minus its floor of -1 gives
            // 1.0. NaN fails this test too, and both restart at 0.
            if (! (phase >= 0.0 && phase < 1.0))
                phase = 0.0;
        }

        // With a single step the size test short-circuits, so samplesLeft is never counted down.
        if (steps.size() >= 2 && samplesLeft-- < 1)
        {
            const size_t next = (currentStep + 1) % steps.size();
            if (next != currentStep)
            {
                applyStep (next);
                currentStep = next;
                samplesLeft = stepLengthInSamples (next);
            }
        }

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, info.startSample + i, x * gain);
    }
}

void TestToneSource::applyStep (size_t index)
{
    const auto& step = steps[index];
    // The phase is not reset here, so a new frequency carries on from the same point in the
    // period.
    if (step.frequency > 0.0 && ! juce::approximatelyEqual (step.frequency, currentFrequency))
    {
        currentFrequency = step.frequency;
        phaseIncrement = 0.0;
    }
    setToneType (step.type);
}

int TestToneSource::stepLengthInSamples (size_t index) const
{
    return juce::roundToInt (steps[index].duration * sampleRate);
}
} // namespace tsy
