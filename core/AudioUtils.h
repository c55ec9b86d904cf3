#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>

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
// block's result; a timer on the message thread writes the fault line, the
// given text followed by the place. A run of consecutive bad blocks is
// reported once, by its first sample.
class InvalidSampleLog : private juce::Timer
{
public:
    explicit InvalidSampleLog (juce::String whatWasFound = "Invalid sample found");
    ~InvalidSampleLog() override;

    // Audio thread: never allocates, never blocks.
    void noteBlock (InvalidSample s) noexcept;

    // Writes the pending report, if any (the timer calls it).
    void flush();

private:
    void timerCallback() override;

    const juce::String what;
    std::atomic<std::int64_t> pending { -1 };
    bool inFaultRun = false; // audio thread only
};
} // namespace tsy::AudioUtils
