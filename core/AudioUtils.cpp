#include "core/AudioUtils.h"

#include <cmath>
#include <cstring>

#include "services/Logger.h"

namespace tsy::AudioUtils
{
namespace
{
    // True when every sample lies within [-1, 1]. Read as integers, the
    // magnitude bits of a float order as its magnitude does, and every NaN
    // lies above 1. Without an early exit the loop vectorises, so a clean
    // block, the usual case, is decided in one quick pass.
    bool allWithinUnitRange (const float* data, int n) noexcept
    {
        constexpr std::int32_t magnitudeMask = 0x7fffffff, one = 0x3f800000;
        std::int32_t outside = 0;
        for (int i = 0; i < n; ++i)
        {
            std::int32_t bits;
            std::memcpy (&bits, data + i, sizeof (bits));
            outside |= static_cast<std::int32_t> ((bits & magnitudeMask) > one);
        }
        return outside == 0;
    }
} // namespace

InvalidSample mindTheBuffer (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    n = juce::jmin (n, buffer.getNumSamples());
    bool clean = true;
    for (int ch = 0; ch < buffer.getNumChannels() && clean; ++ch)
        clean = allWithinUnitRange (buffer.getReadPointer (ch), n);
    if (clean)
        return {};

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
                return notANumber ? InvalidSample { ch, i } : InvalidSample {};
            }
        }
    }
    return {};
}
} // namespace tsy::AudioUtils

namespace tsy::AudioUtils
{
InvalidSampleLog::InvalidSampleLog() { startTimer (250); }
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
    tsy::Logger::logFault ("Invalid sample found at channel " + juce::String (channel) + " and sample #" + juce::String (sample));
}

void InvalidSampleLog::timerCallback() { flush(); }
} // namespace tsy::AudioUtils
