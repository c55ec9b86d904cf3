/*
 * Renders a test tone source into buffers and compares the samples with what its list of steps
 * should produce. Each step gives a tone type, a frequency, a level and a duration in seconds, and
 * the source loops through the list. A source is prepared with its sample rate before it renders,
 * and its phase and step position carry over from block to block. The last two tests change the
 * tone type between and during blocks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "dsp/TestTone.h"

namespace
{
using tsy::TestToneSource;
namespace TestTone = tsy::TestTone;

// Renders numSamples into a fresh buffer, blockSize samples per call.
juce::AudioBuffer<float> render (TestToneSource& source, int channels, int numSamples, int blockSize)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    buffer.clear();
    for (int start = 0; start < numSamples; start += blockSize)
    {
        // The last block is cut to what is left: 2000 samples in blocks of 512 end with one of
        // 464.
        const juce::AudioSourceChannelInfo info (&buffer, start, std::min (blockSize, numSamples - start));
        source.getNextAudioBlock (info);
    }
    return buffer;
}
} // namespace

TEST (TestTone, DefaultStepPlaysAHalfLevelSineOnEveryChannel)
{
    TestToneSource source ({ { TestTone::sine, 1000.0, 0.5f, 1.0f } });
    source.prepareToPlay (512, 48000.0);
    const auto buffer = render (source, 3, 2000, 512);

    // JUCE keeps a cleared flag on the buffer, set by render(); the source's writing must have
    // dropped it.
    EXPECT_FALSE (buffer.hasBeenCleared());
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            ASSERT_NEAR (buffer.getSample (ch, n), 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / 48000.0), 1e-5)
                << "channel " << ch << " sample " << n;
}

TEST (TestTone, StepsLastTheirDurationPlusOneSampleAndLoop)
{
    // Half a second at 48000 Hz is 24000 samples, plus one: silence covers samples 0 to 24000, the
    // square 24001 to 48001, then silence returns. Blocks of 64 put the changes inside a block.
    TestToneSource source ({ { TestTone::silence, 100.0, 1.0f, 0.5f }, { TestTone::square, 100.0, 1.0f, 0.5f } });
    source.prepareToPlay (1, 48000.0);
    const auto buffer = render (source, 1, 3 * 24001 + 10, 64);

    for (int n = 0; n < buffer.getNumSamples(); ++n)
    {
        const bool inSecondStep = (n / 24001) % 2 == 1;
        ASSERT_EQ (buffer.getSample (0, n) != 0.0f, inSecondStep) << "sample " << n;
    }
}

TEST (TestTone, PhaseStaysWithinOnePeriodForAnyIncrement)
{
    // The saw shows the phase directly: 2p - 1 lies in [-1, 1) exactly when p lies in [0, 1).
    for (double cyclesPerSample : { 0.25, 0.5, 1.0, 1.5, 3.7, 1000.0, -0.3, -2.5 })
    {
        // At a sample rate of 1000 the frequency divided by 1000 is the phase increment. Steps
        // such as 3.7 or -2.5 pass several periods in one sample, so wrapping by a single period
        // would not be enough.
        TestToneSource source ({ { TestTone::saw, cyclesPerSample * 1000.0, 1.0f, 1.0f } });
        source.prepareToPlay (256, 1000.0);
        const auto buffer = render (source, 1, 256, 256);
        for (int n = 0; n < buffer.getNumSamples(); ++n)
        {
            const float x = buffer.getSample (0, n);
            ASSERT_TRUE (x >= -1.0f && x < 1.0f) << cyclesPerSample << " cycles per sample, sample " << n << " = " << x;
        }
    }
}

TEST (TestTone, NoiseStaysInRangeAndToneTypeCanChangeWhileRendering)
{
    TestToneSource source ({ { TestTone::noise, 1000.0, 1.0f, 1.0f } });
    source.prepareToPlay (4096, 48000.0);
    auto buffer = render (source, 1, 4096, 4096);
    for (int n = 0; n < buffer.getNumSamples(); ++n)
        ASSERT_TRUE (buffer.getSample (0, n) >= -1.0f && buffer.getSample (0, n) < 1.0f);

    source.setToneType (TestTone::keep); // keeps the noise
    buffer = render (source, 1, 64, 64);
    EXPECT_GT (buffer.getMagnitude (0, 64), 0.0f);

    source.setToneType (TestTone::silence);
    buffer = render (source, 1, 64, 64);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

// The level of 0.5 bounds the output whichever type a block catches. The 200 blocks hold 51200
// samples, more than the step's 48001, so the step also restarts while the types change.
TEST (TestTone, ConcurrentToneTypeChangesWhileRendering)
{
    TestToneSource source ({ { TestTone::sine, 440.0, 0.5f, 1.0f } });
    source.prepareToPlay (256, 48000.0);
    std::atomic<bool> done { false };
    std::thread switcher ([&] {
        const TestTone::Type types[] = { TestTone::square, TestTone::saw, TestTone::noise, TestTone::silence, TestTone::sine };
        for (int i = 0; ! done; ++i)
            source.setToneType (types[i % 5]);
    });
    juce::AudioBuffer<float> buffer (2, 256);
    for (int block = 0; block < 200; ++block)
    {
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        ASSERT_LE (buffer.getMagnitude (0, 256), 0.5f);
    }
    // Must come before join(), as the switcher loops until it sees the flag.
    done = true;
    switcher.join();
}
