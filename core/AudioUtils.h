#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace tsy::AudioUtils
{
// Where a sample that is not a number, or not finite, was found.
struct InvalidSample
{
    int channel = -1;
    int sample = -1;

    bool found() const noexcept { return channel >= 0; }
};

// What the block guard found in one block.
struct GuardResult
{
    // The not-a-number sample to report, if the block's first fault was one.
    InvalidSample report;
    // True when some sample was not a number or infinite: whatever made it
    // may hold such values in its memory, so the caller clears that memory.
    bool nonFinite = false;
};

// A float's magnitude as the bits of a float read as an integer. These order
// as magnitudes do, infinity lies above every finite value and every NaN
// above infinity, so the largest bits decide at once how loud a block is and
// whether all of it is finite.
inline std::int32_t magnitudeBits (float sample) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &sample, sizeof (bits));
    return bits & 0x7fffffff;
}

// The magnitude whose bits magnitudeBits gave.
inline float magnitudeOf (std::int32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

constexpr std::int32_t unitBits = 0x3f800000, infinityBits = 0x7f800000;

// The largest magnitude bits of n samples (0 for none).
std::int32_t largestMagnitudeBits (const float* data, int n) noexcept;

// The guard's and the meters' measure of a block, gathered piece by piece by
// whoever wrote the pieces: each channel's largest magnitude bits so far. A
// block measured clean, every magnitude finite and at most 1, is one the
// guard would leave as it is, and its peaks are the ones the guard's own
// pass would measure; any other block takes the guard's pass.
class BlockMeasure
{
public:
    static constexpr int capacity = 64;

    // Starts a block of numChannels channels, all silent so far. A block of
    // more channels than there is room for is never clean.
    void clear (int numChannels) noexcept;

    void raise (int channel, std::int32_t magnitude) noexcept
    {
        if (channel < 0 || channel >= capacity)
            return;
        bits[static_cast<std::size_t> (channel)] = std::max (bits[static_cast<std::size_t> (channel)], magnitude);
        loudest = std::max (loudest, magnitude);
    }

    bool isClean() const noexcept { return loudest <= unitBits; }

    // The largest magnitude measured on channel (0 outside the block).
    float peak (int channel) const noexcept
    {
        return magnitudeOf (channel >= 0 && channel < capacity ? bits[static_cast<std::size_t> (channel)] : 0);
    }

private:
    std::array<std::int32_t, capacity> bits {};
    std::int32_t loudest = 0;
};

// Scans the first n samples of every channel. At the first sample that is not
// a number or whose magnitude is above 1 the block is silenced (and marked
// clear). The report holds the position of a not-a-number sample, which the
// caller reports; a loud sample silences without a report.
//
// The same pass measures the block for the meters: when magnitudes is given,
// entry c for every channel c below numMagnitudes receives the largest
// magnitude of the channel's samples before any silencing, as
// juce::AudioBuffer::getMagnitude gives it for samples that are numbers
// (samples that are not numbers are left out).
GuardResult mindTheBuffer (juce::AudioBuffer<float>& buffer, int n, float* magnitudes = nullptr, int numMagnitudes = 0) noexcept;

// The input's check: every sample of the first `channels` channels that is
// not finite becomes 0, and magnitudes[c] receives channel c's largest
// magnitude after that. Returns where the first such sample lay, channel by
// channel.
InvalidSample silenceNonFinite (juce::AudioBuffer<float>& buffer, int channels, float* magnitudes) noexcept;

// Reports invalid samples off the audio thread. The audio thread notes each
// block's result; the owner's timer on the message thread calls flush, which
// writes the fault line, the given text followed by the place. A run of
// consecutive bad blocks is reported once, by its first sample.
class InvalidSampleLog
{
public:
    explicit InvalidSampleLog (juce::String whatWasFound = "Invalid sample found");

    // Audio thread: never allocates, never blocks.
    void noteBlock (InvalidSample s) noexcept;

    // Writes the pending report, if any.
    void flush();

private:
    const juce::String what;
    std::atomic<std::int64_t> pending { -1 };
    bool inFaultRun = false; // audio thread only
};
} // namespace tsy::AudioUtils
