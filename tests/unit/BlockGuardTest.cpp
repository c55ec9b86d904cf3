#include <gtest/gtest.h>

#include "CapturingLogger.h"

#include "core/AudioUtils.h"
#include "core/PeakLevels.h"

#include <cmath>
#include <limits>

namespace
{
// Collects the lines that reach JUCE's current logger.
juce::AudioBuffer<float> filled (float value)
{
    juce::AudioBuffer<float> b (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, 64);
    return b;
}
} // namespace

TEST (BlockGuard, SilencesBlocksWithInvalidOrLoudSamples)
{
    struct Case
    {
        const char* name;
        int channel, sample;
        float value;
        bool silenced, reported;
    };
    const Case cases[] = {
        { "nan", 0, 17, std::numeric_limits<float>::quiet_NaN(), true, true },
        { "nan on channel 1", 1, 63, std::numeric_limits<float>::quiet_NaN(), true, true },
        { "loud", 1, 5, 1.5f, true, false },
        { "infinite", 0, 0, -std::numeric_limits<float>::infinity(), true, false },
        { "exactly full scale", 0, 3, -1.0f, false, false },
        { "one step above full scale", 1, 62, std::nextafter (1.0f, 2.0f), true, false },
        { "negative nan", 1, 61, -std::numeric_limits<float>::quiet_NaN(), true, true },
    };
    for (const auto& c : cases)
    {
        auto b = filled (0.5f);
        b.setSample (c.channel, c.sample, c.value);
        const auto result = tsy::AudioUtils::mindTheBuffer (b, 64).report;
        EXPECT_EQ (result.found(), c.reported) << c.name;
        if (c.reported)
        {
            EXPECT_EQ (result.channel, c.channel) << c.name;
            EXPECT_EQ (result.sample, c.sample) << c.name;
        }
        EXPECT_EQ (b.getMagnitude (0, 64) == 0.0f && b.getMagnitude (1, 64) == 0.0f, c.silenced) << c.name;
    }
}

TEST (BlockGuard, FirstFaultInScanOrderDecidesTheReport)
{
    // Channel by channel: a loud sample on channel 0 comes before a NaN on
    // channel 1 that lies earlier in time, so nothing is reported.
    auto b = filled (0.5f);
    b.setSample (0, 40, 2.0f);
    b.setSample (1, 2, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE (tsy::AudioUtils::mindTheBuffer (b, 64).report.found());
    EXPECT_EQ (b.getMagnitude (0, 64), 0.0f);

    // The last sample of an odd-length scan is checked; samples past n are not.
    for (const int n : { 63, 62 })
    {
        auto c = filled (0.5f);
        c.setSample (1, 62, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (tsy::AudioUtils::mindTheBuffer (c, n).report.found(), n == 63) << n;
    }
}

TEST (BlockGuard, OnePassMeasuresTheMetersAndTellsWhetherAnythingWasNotFinite)
{
    // The meters take what juce::AudioBuffer::getMagnitude gives for samples
    // that are numbers, measured before the guard silences anything; whether
    // a sample was not finite decides whether the processing memory is cleared.
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        int channel, sample;
        float value;
        float magnitude; // of that channel; the other keeps its own
        bool nonFinite;
    };
    const Case cases[] = {
        { "clean", 0, 5, -0.75f, 0.75f, false },
        { "loud", 1, 63, -1.5f, 1.5f, false },
        { "largest float", 0, 0, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), false },
        { "infinite", 1, 30, -inf, inf, true },
        { "nan", 0, 1, nan, 0.5f, true },
        { "negative nan", 1, 2, -nan, 0.5f, true },
        { "loud near the end", 0, 58, 1.25f, 1.25f, false },
        { "nan near the end", 1, 59, nan, 0.5f, true },
    };
    // Over a length that is not a multiple of the scan's lanes too: the
    // samples past the last whole group of lanes count as well.
    for (const int n : { 64, 61 })
        for (const auto& c : cases)
        {
            auto b = filled (0.5f);
            b.setSample (1, 10, -0.25f);
            b.setSample (c.channel, c.sample, c.value);
            const bool inside = c.sample < n;
            const float magnitude = inside ? c.magnitude : 0.5f;
            const float expected[] = { c.channel == 0 ? magnitude : 0.5f, c.channel == 1 ? magnitude : 0.5f };
            if (! std::isnan (c.value))
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ (b.getMagnitude (ch, 0, n), expected[ch]) << c.name << ", " << n;

            float magnitudes[2] = { -1.0f, -1.0f };
            const auto result = tsy::AudioUtils::mindTheBuffer (b, n, magnitudes, 2);
            EXPECT_EQ (magnitudes[0], expected[0]) << c.name << ", " << n;
            EXPECT_EQ (magnitudes[1], expected[1]) << c.name << ", " << n;
            EXPECT_EQ (result.nonFinite, c.nonFinite && inside) << c.name << ", " << n;
        }

    // A fault after a loud sample still counts: the scan for the report stops
    // at the loud one, the pass for memory does not.
    auto b = filled (0.5f);
    b.setSample (0, 3, 2.0f);
    b.setSample (1, 60, inf);
    EXPECT_TRUE (tsy::AudioUtils::mindTheBuffer (b, 64).nonFinite);
}

TEST (BlockGuard, InputCheckSilencesEverySampleThatIsNotFinite)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    auto b = filled (0.25f);
    b.setSample (0, 40, 0.75f);
    b.setSample (1, 3, inf);
    b.setSample (1, 7, nan);
    b.setSample (1, 63, -inf);
    b.setSample (0, 41, -nan);
    float magnitudes[2] = {};
    const auto first = tsy::AudioUtils::silenceNonFinite (b, 2, magnitudes);
    EXPECT_EQ (first.channel, 0); // channel by channel
    EXPECT_EQ (first.sample, 41);
    for (const auto& [ch, i] : { std::pair { 1, 3 }, { 1, 7 }, { 1, 63 }, { 0, 41 } })
        EXPECT_EQ (b.getSample (ch, i), 0.0f) << ch << " " << i;
    EXPECT_EQ (b.getSample (0, 40), 0.75f);
    EXPECT_EQ (magnitudes[0], 0.75f);
    EXPECT_EQ (magnitudes[1], 0.25f);

    // Only the channels asked for; a clean block is left as it is.
    auto c = filled (0.5f);
    c.setSample (1, 0, nan);
    EXPECT_FALSE (tsy::AudioUtils::silenceNonFinite (c, 1, magnitudes).found());
    EXPECT_TRUE (std::isnan (c.getSample (1, 0)));
    EXPECT_EQ (magnitudes[0], 0.5f);
}

TEST (BlockGuard, ReportsARunOfBadBlocksOnceOffTheAudioThread)
{
    testing_support::CapturingLogger log;
    tsy::AudioUtils::InvalidSampleLog reports;

    reports.noteBlock ({ 0, 17 });
    reports.noteBlock ({ 1, 3 }); // same run: not reported again
    EXPECT_TRUE (log.lines.isEmpty()); // nothing written from the audio side
    reports.flush();
    reports.flush();
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].contains ("Invalid sample found at channel 0 and sample #17")) << log.lines[0];

    reports.noteBlock ({});
    reports.noteBlock ({ 1, 2 });
    reports.flush();
    ASSERT_EQ (log.lines.size(), 2);
    EXPECT_TRUE (log.lines[1].contains ("Invalid sample found at channel 1 and sample #2")) << log.lines[1];
}

TEST (PeakLevels, KeepTheLargestMagnitudeUntilRead)
{
    trv::PeakLevels peaks;
    peaks.resize (2);
    peaks.raise (1, 0.5f);
    peaks.raise (1, 0.25f);
    peaks.raise (7, 1.0f); // beyond the count: stored in fixed storage, never out of bounds
    peaks.resize (12);
    EXPECT_EQ (peaks.size(), 12u);
    EXPECT_EQ (peaks.readAndReset (1), 0.5f); // kept across the resize
    EXPECT_EQ (peaks.readAndReset (1), 0.0f);
    EXPECT_EQ (peaks.readAndReset (7), 0.0f); // added entries start at 0
    peaks.resize (1000);
    EXPECT_EQ (peaks.size(), trv::PeakLevels::capacity);
    EXPECT_EQ (peaks.readAndReset (5000), 0.0f);
}
