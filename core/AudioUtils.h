#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>

namespace tsy::AudioUtils
{
// Where the block guard found a sample that is not a number.
struct InvalidSample
{
    int channel = -1;
    int sample = -1;

    bool found() const noexcept { return channel >= 0; }
};

// Scans the first n samples of every channel. At the first sample that is not
// a number or whose magnitude is above 1 the block is silenced (and marked
// clear). Returns the position of a not-a-number sample, which the caller
// reports; a loud sample silences without a report.
InvalidSample mindTheBuffer (juce::AudioBuffer<float>& buffer, int n) noexcept;

// Reports invalid samples off the audio thread. The audio thread notes each
// block's result; a timer on the message thread writes the fault line. A run
// of consecutive bad blocks is reported once, by its first sample.
class InvalidSampleLog : private juce::Timer
{
public:
    InvalidSampleLog();
    ~InvalidSampleLog() override;

    // Audio thread: never allocates, never blocks.
    void noteBlock (InvalidSample s) noexcept;

    // Writes the pending report, if any (the timer calls it).
    void flush();

private:
    void timerCallback() override;

    std::atomic<std::int64_t> pending { -1 };
    bool inFaultRun = false; // audio thread only
};
} // namespace tsy::AudioUtils
