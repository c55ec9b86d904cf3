#include "core/AudioUtils.h"

#include <algorithm>
#include <cmath>

#include "dsp/WideLoops.h"
#include "services/Logger.h"

namespace tsy::AudioUtils
{
TSY_WIDE_LOOPS std::int32_t largestMagnitudeBits (const float* data, int n) noexcept
{
    // Without an early exit or a branch the loop vectorises, and its lanes
    // keep apart maxima so that no one running maximum holds it back.
    constexpr int lanes = 16;
    std::int32_t laneMaxima[lanes] {};
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        for (int k = 0; k < lanes; ++k)
            laneMaxima[k] = std::max (laneMaxima[k], magnitudeBits (data[i + k]));
    std::int32_t largest = 0;
    for (; i < n; ++i)
        largest = std::max (largest, magnitudeBits (data[i]));
    for (const auto m : laneMaxima)
        largest = std::max (largest, m);
    return largest;
}

void BlockMeasure::clear (int numChannels) noexcept
{
    std::fill (bits.begin(), bits.end(), 0);
    loudest = numChannels <= capacity ? 0 : infinityBits;
}

namespace
{
    // One channel in one pass: the largest magnitude bits decide both flags,
    // so a clean block, the usual case, is decided in one quick pass that
    // also measures it. Only a block with a NaN takes a second pass for its
    // peak.
    struct ChannelScan
    {
        float peak = 0.0f;       // largest magnitude of the samples that are numbers
        bool outsideUnit = false; // a magnitude above 1 or a NaN
        bool nonFinite = false;   // an infinity or a NaN
    };

    ChannelScan scanAudioChannel (const float* data, int n) noexcept
    {
        auto largest = largestMagnitudeBits (data, n);
        ChannelScan scan;
        scan.outsideUnit = largest > unitBits;
        scan.nonFinite = largest >= infinityBits;
        if (largest > infinityBits)
        {
            // A NaN: the peak is that of the samples that are numbers.
            largest = 0;
            for (int i = 0; i < n; ++i)
            {
                const auto m = magnitudeBits (data[i]);
                largest = std::max (largest, m > infinityBits ? 0 : m);
            }
        }
        scan.peak = magnitudeOf (largest);
        return scan;
    }
} // namespace

GuardResult mindTheBuffer (juce::AudioBuffer<float>& buffer, int n, float* magnitudes, int numMagnitudes) noexcept
{
    n = juce::jmin (n, buffer.getNumSamples());
    GuardResult result;
    bool clean = true;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto scan = scanAudioChannel (buffer.getReadPointer (ch), juce::jmax (0, n));
        if (magnitudes != nullptr && ch < numMagnitudes)
            magnitudes[ch] = scan.peak;
        clean = clean && ! scan.outsideUnit;
        result.nonFinite = result.nonFinite || scan.nonFinite;
    }
    if (clean)
        return result;

    // Which fault comes first decides whether there is a report.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
        {
            const auto s = data[i];
            const bool notANumber = std::isnan (s);
            if (notANumber || std::abs (s) > 1.0f)
            {
                buffer.clear (0, n);
                if (notANumber)
                    result.report = { ch, i };
                return result;
            }
        }
    }
    return result;
}

InvalidSample silenceNonFinite (juce::AudioBuffer<float>& buffer, int channels, float* magnitudes) noexcept
{
    const int n = buffer.getNumSamples();
    InvalidSample first;
    for (int ch = 0; ch < juce::jmin (channels, buffer.getNumChannels()); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        auto scan = scanAudioChannel (data, n);
        if (scan.nonFinite)
        {
            for (int i = 0; i < n; ++i)
            {
                if (std::isfinite (data[i]))
                    continue;
                if (! first.found())
                    first = { ch, i };
                data[i] = 0.0f;
            }
            scan = scanAudioChannel (data, n);
        }
        magnitudes[ch] = scan.peak;
    }
    return first;
}
} // namespace tsy::AudioUtils

namespace tsy::AudioUtils
{
InvalidSampleLog::InvalidSampleLog (juce::String whatWasFound) : what (std::move (whatWasFound)) {}

void InvalidSampleLog::noteBlock (InvalidSample s) noexcept
{
    if (! s.found())
    {
        inFaultRun = false;
        return;
    }
    if (inFaultRun)
        return;
    inFaultRun = true;
    pending.store ((static_cast<std::int64_t> (s.channel) << 32) | static_cast<std::uint32_t> (s.sample));
}

void InvalidSampleLog::flush()
{
    const auto p = pending.exchange (-1);
    if (p < 0)
        return;
    const auto channel = static_cast<int> (p >> 32);
    const auto sample = static_cast<int> (p & 0xffffffff);
    tsy::Logger::logFault (what + " at channel " + juce::String (channel) + " and sample #" + juce::String (sample));
}
} // namespace tsy::AudioUtils
