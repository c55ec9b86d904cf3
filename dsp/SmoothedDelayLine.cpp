#include "dsp/SmoothedDelayLine.h"

#include <cmath>

namespace trv
{
SmoothedDelayLine::SmoothedDelayLine()
{
    setRampDuration (defaultRampSeconds, true);
}

void SmoothedDelayLine::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    maximumDelay = juce::jmax (minimumCapacity, juce::roundToInt (10.0 * sampleRate));
    ring.assign ((size_t) maximumDelay + 2, 0.0f);
    writeIndex = 0;
    unwrittenTail = false; // all of it silence already
    samplesSilenced = 0;

    setRampDuration (rampSeconds, true);
    resetPending = true;
}

void SmoothedDelayLine::setRampDuration (double seconds, bool force)
{
    if (sampleRate <= 0.0)
        return;

    if (juce::approximatelyEqual (seconds, rampSeconds) && ! force)
        return;

    rampSeconds = seconds;
    delayTime.reset (sampleRate, rampSeconds);
}

void SmoothedDelayLine::setDelay (double delayInSamples)
{
    if (juce::approximatelyEqual (delayInSamples, delayTime.getTargetValue()) && ! resetPending)
        return;

    // A delay below one sample would read the frame before it is written, one
    // beyond the line's length or not a number outside its memory.
    const auto target = std::isfinite (delayInSamples) ? juce::jlimit (1.0, (double) getMaximumDelay(), delayInSamples) : 1.0;
    if (resetPending)
        delayTime.setCurrentAndTargetValue (target);
    else
        delayTime.setTargetValue (target);
    resetPending = false;
}

void SmoothedDelayLine::clear() noexcept
{
    // It runs on the audio thread, after a value that is not finite and in
    // every bypassed block: filling seconds of samples there would cost more
    // than a block lasts. Writing starts again at the ring's start, and what
    // lies from the write position to the end is known to be old.
    writeIndex = 0;
    unwrittenTail = true;
    setRampDuration (rampSeconds, true);
    resetPending = true;
}

// A steady block reads, with its one delay, the samples from whole + 3 back
// from the write position to samples - 1 - whole past it, round the ring:
// those of them not written since the clear become silence first, so that
// the reads give what an emptied line gives. The work is that of the block's
// reads, whatever the line's length.
void SmoothedDelayLine::processSteadyAfterClear (float* data, int samples) noexcept
{
    const int size = (int) ring.size();
    const Tap tap ((float) delayTime.getTargetValue(), maximumDelay);
    int from = writeIndex - tap.whole - 3;
    if (from < 0)
        from += size;
    const int count = juce::jmin (samples + 3, size);
    const auto silence = [this] (int begin, int end) {
        begin = juce::jmax (begin, writeIndex);
        if (begin >= end)
            return;
        std::fill (ring.begin() + begin, ring.begin() + end, 0.0f);
        samplesSilenced += end - begin;
    };
    silence (from, juce::jmin (from + count, size));
    if (from + count > size)
        silence (0, from + count - size);

    unwrittenTail = writeIndex + samples < size; // else the block writes the ring round
    processSteady (data, samples);
}

SmoothedDelayLine::Tap::Tap (float delay, int maximum) noexcept
{
    delay = juce::jlimit (0.0f, (float) maximum, delay);
    whole = (int) std::floor (delay);
    fraction = delay - (float) whole;
    // Two samples on the near side where there are any, so that the four
    // points around the read stand one before it and two after.
    if (fraction < 2.0f && whole >= 1)
    {
        fraction += 1.0f;
        --whole;
    }

    const auto d1 = fraction - 1.0f, d2 = fraction - 2.0f, d3 = fraction - 3.0f;
    c1 = -d1 * d2 * d3 / 6.0f;
    c2 = d2 * d3 * 0.5f;
    c3 = -d1 * d3 * 0.5f;
    c4 = d1 * d2 / 6.0f;
}

// The tap's read just before the input at newest is written: samples not yet
// written this time round give what the ring held before, and those from
// index silentFrom on read as silence (the part not written since a clear).
float SmoothedDelayLine::readAt (const Tap& tap, int newest, int silentFrom) const noexcept
{
    const int size = (int) ring.size();
    const auto at = [this, size, silentFrom] (int index) {
        if (index < 0)
            index += size;
        return index < silentFrom ? ring[(size_t) index] : 0.0f;
    };
    const int i = newest - tap.whole;
    return tap.read (at (i), at (i - 1), at (i - 2), at (i - 3));
}

void SmoothedDelayLine::processSteady (float* data, int samples) noexcept
{
    const Tap tap ((float) delayTime.getNextValue(), maximumDelay);
    const int size = (int) ring.size();

    // A whole number of samples weighs the sample being written with 0.
    const bool readsOnlyWritten = tap.whole >= 1 || tap.fraction == 1.0f;
    if (! readsOnlyWritten || tap.whole + samples + 2 >= size)
    {
        // The read reaches the sample being written or the far end of the
        // ring: sample by sample, each read before its input is written.
        for (int k = 0; k < samples; ++k)
        {
            const auto input = data[k];
            data[k] = readAt (tap, writeIndex, size);
            ring[(size_t) writeIndex] = input;
            writeIndex = writeIndex + 1 < size ? writeIndex + 1 : 0;
        }
        return;
    }

    // Every read lies before the block and after anything it overwrites, so
    // the block goes into the ring first and the reads follow with the
    // weights worked out once.
    const int first = writeIndex;
    const int head = juce::jmin (samples, size - first);
    std::copy (data, data + head, ring.data() + first);
    std::copy (data + head, data + samples, ring.data());
    writeIndex = (first + samples) % size;

    const float* r = ring.data();
    if (tap.fraction == 1.0f)
    {
        // A whole number of samples: the weights pick one sample, so the
        // block is a plain copy from the ring.
        int from = first - tap.whole - 1;
        if (from < 0)
            from += size;
        for (int k = 0; k < samples;)
        {
            const int run = juce::jmin (samples - k, size - from);
            std::copy (r + from, r + from + run, data + k);
            k += run;
            from = 0;
        }
        return;
    }

    const float c1 = tap.c1, c2 = tap.c2, c3 = tap.c3, c4 = tap.c4, fraction = tap.fraction;
    int farthest = first - tap.whole - 3; // the oldest sample the first read takes
    if (farthest < 0)
        farthest += size;
    for (int k = 0; k < samples;)
    {
        const int p = farthest + k < size ? farthest + k : farthest + k - size;
        if (p + 3 >= size)
        {
            data[k] = readAt (tap, (first + k) % size, size);
            ++k;
            continue;
        }
        const int run = juce::jmin (samples - k, size - 3 - p);
        const float* v = r + p;
        float* out = data + k;
        for (int j = 0; j < run; ++j)
            out[j] = v[j + 3] * c1 + fraction * (v[j + 2] * c2 + v[j + 1] * c3 + v[j] * c4);
        k += run;
    }
}

void SmoothedDelayLine::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (ring.empty() || block.getNumChannels() == 0)
        return;

    auto* data = block.getChannelPointer (0);
    const int samples = (int) block.getNumSamples();
    if (samples <= 0)
        return;

    // Once the ring has been written round since a clear, a steady block
    // goes straight to its loops.
    if (! delayTime.isSmoothing() && ! unwrittenTail)
        processSteady (data, samples);
    else if (delayTime.isSmoothing())
        processGliding (data, samples);
    else
        processSteadyAfterClear (data, samples);
}

void SmoothedDelayLine::processGliding (float* data, int samples) noexcept
{
    // A glide may sweep over much of the ring in one block: its reads are
    // judged one by one until the ring has been written round. Since the
    // clear, the ring is written from its start up to the write position.
    const int size = (int) ring.size();
    int done = 0;
    if (unwrittenTail)
    {
        done = juce::jmin (samples, size - writeIndex);
        glide (data, done, 0);
        unwrittenTail = writeIndex > 0; // back at the start once written round
    }
    glide (data + done, samples - done, size);
}

// A gliding delay: its own read for every sample, each before its input is
// written, so that a delay of t samples returns the input of t samples
// earlier. Reads from silentBeyond samples past the write position on give
// silence.
void SmoothedDelayLine::glide (float* data, int samples, int silentBeyond) noexcept
{
    const int size = (int) ring.size();
    for (int k = 0; k < samples; ++k)
    {
        const auto input = data[k];
        data[k] = readAt (Tap ((float) delayTime.getNextValue(), maximumDelay), writeIndex, writeIndex + silentBeyond);
        ring[(size_t) writeIndex] = input;
        writeIndex = writeIndex + 1 < size ? writeIndex + 1 : 0;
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
