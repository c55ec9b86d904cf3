#include "core/AudioUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "services/Logger.h"

namespace tsy::AudioUtils
{
namespace
{
    constexpr std::int32_t magnitudeMask = 0x7fffffff, unitBits = 0x3f800000, infinityBits = 0x7f800000;

    // One channel in one pass. Read as integers, the magnitude bits of a float
    // order as its magnitude does, infinity lies above every finite value and
    // every NaN above infinity. Without an early exit or a branch the loop
    // vectorises, so a clean block, the usual case, is decided in one quick
    // pass that also measures it.
    struct ChannelScan
    {
        float peak = 0.0f;       // largest magnitude of the samples that are numbers
        bool outsideUnit = false; // a magnitude above 1 or a NaN
        bool nonFinite = false;   // an infinity or a NaN
    };

    ChannelScan scanAudioChannel (const float* data, int n) noexcept
    {
        std::int32_t outside = 0, nonFinite = 0, peakBits = 0;
        for (int i = 0; i < n; ++i)
        {
            std::int32_t bits;
            std::memcpy (&bits, data + i, sizeof (bits));
            const auto m = bits & magnitudeMask;
            outside |= static_cast<std::int32_t> (m > unitBits);
            nonFinite |= static_cast<std::int32_t> (m >= infinityBits);
            peakBits = std::max (peakBits, m > infinityBits ? 0 : m);
        }
        ChannelScan scan;
        std::memcpy (&scan.peak, &peakBits, sizeof (scan.peak));
        scan.outsideUnit = outside != 0;
        scan.nonFinite = nonFinite != 0;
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
InvalidSampleLog::InvalidSampleLog (juce::String whatWasFound) : what (std::move (whatWasFound)) { startTimer (250); }
InvalidSampleLog::~InvalidSampleLog() { stopTimer(); }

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

void InvalidSampleLog::timerCallback() { flush(); }
} // namespace tsy::AudioUtils
