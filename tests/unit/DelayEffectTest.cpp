/*
 * Checks the delay effect from the outside: the text shown for a time, the mapping from curve
 * value to distance and on to samples, and the delay line itself. The line tests go through
 * prepare, setDelay and process, with clear taking the line back to its just-prepared behaviour.
 * Two long tests run noise through pairs of lines block by block: one sets the line against a
 * sample-by-sample JUCE delay line, the other sets a used and cleared line against a fresh one.
 */
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "EffectSignals.h"
#include "dsp/SmoothedDelayLine.h"

using namespace effect_signals;

TEST (DelayText, FormatsMillisecondsBelowOneSecondAndSecondsAbove)
{
    // The unit is chosen from the unrounded time: 0.9996 s is still below one second, so it rounds
    // to "1000 ms" and not to "1.00 s".
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0 ms" }, { 0.5, "500 ms" }, { 0.9996, "1000 ms" }, { 1.0, "1.00 s" }, { 1.5, "1.50 s" }, { 5.0, "5.00 s" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (trv::delayTimeText (seconds), text) << seconds;
}

TEST (DelayMapping, TravelTimeOfTwoRoomUnitsAtScaleOneHundred)
{
    // A "T" mapping without points gives T = 2; curve value 1 gives 0.
    auto time = trv::makeDelayTimeMapping();
    time.attachToEffect (juce::ValueTree ("Effect"));
    EXPECT_DOUBLE_EQ (time.getMappedValue (0.3), 2.0);
    EXPECT_EQ (time.getStartText(), "0 ms");
    EXPECT_EQ (time.getEndText(), "5 s");

    // The distance 2.0 times the scale 100 gives 200, and 200 / 343 * 44100 is 25714.29 samples,
    // so the expected value corresponds to sound travelling 343 units a second.
    EXPECT_NEAR (trv::travelDelayInSamples (time.getMappedValue (0.3), 100.0, 44100.0), 25714.29, 0.01);
    // The largest distance the mapping can ask for still fits the line.
    trv::SmoothedDelayLine line;
    line.prepare (44100.0, 512);
    EXPECT_GT (line.getMaximumDelay(), trv::travelDelayInSamples (2.0, 1000.0, 44100.0));
    line.prepare (192000.0, 512);
    EXPECT_EQ (line.getMaximumDelay(), 1920000);
}

TEST (SmoothedDelayLine, DelaysAnImpulseByTheSetTimeWithAtLeastOneSample)
{
    // Zero and negative delays both come out as one sample, with the impulse still at full level.
    for (const auto& [asked, expected] : { std::pair { 100.0, 100 }, std::pair { 0.0, 1 }, std::pair { -5.0, 1 } })
    {
        trv::SmoothedDelayLine line;
        line.prepare (44100.0, 512);
        line.setDelay (asked); // the first delay after prepare applies at once
        auto buffer = makeImpulse (512);
        juce::dsp::AudioBlock<float> block (buffer);
        line.process (block);

        EXPECT_EQ (peakIndex (buffer), expected) << asked;
        EXPECT_NEAR (buffer.getSample (0, expected), 1.0f, 1e-6f) << asked;
    }
}

TEST (SmoothedDelayLine, NewDelaysGlideOverATenthOfASecond)
{
    trv::SmoothedDelayLine line;
    line.prepare (48000.0, 480);
    line.setDelay (100.0);
    line.setDelay (1060.0);
    EXPECT_DOUBLE_EQ (line.getCurrentDelay(), 100.0);

    juce::AudioBuffer<float> buffer (1, 2400);
    buffer.clear();
    juce::dsp::AudioBlock<float> block (buffer);
    line.process (block); // half of the 4800-sample ramp
    // Half of the way from 100 to 1060 is 480, hence 100 + 480 = 580.
    EXPECT_NEAR (line.getCurrentDelay(), 580.0, 1e-6);

    // A new target during a ramp starts from where the ramp stands.
    line.setDelay (100.0);
    EXPECT_NEAR (line.getCurrentDelay(), 580.0, 1e-6);
    // The restarted ramp has 4800 samples of its own, so two blocks of 2400 carry it to the end.
    line.process (block);
    line.process (block);
    EXPECT_NEAR (line.getCurrentDelay(), 100.0, 1e-6);
}

TEST (SmoothedDelayLine, ClearEmptiesTheLineAndTheNextDelayJumps)
{
    trv::SmoothedDelayLine line;
    line.prepare (44100.0, 256);
    line.setDelay (64.0);

    juce::AudioBuffer<float> buffer (1, 32);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::dsp::AudioBlock<float> block (buffer);
    line.process (block); // the impulse now sits in the line

    line.clear();
    line.setDelay (200.0);
    EXPECT_DOUBLE_EQ (line.getCurrentDelay(), 200.0);

    // Without the clear the impulse would show up here: written 32 samples before this block, it
    // would come out at index 200 - 32 = 168, inside the 256 samples checked.
    juce::AudioBuffer<float> after (1, 256);
    after.clear();
    juce::dsp::AudioBlock<float> afterBlock (after);
    line.process (afterBlock);
    EXPECT_EQ (after.getMagnitude (0, 256), 0.0f);
}

TEST (SmoothedDelayLine, ProcessingAMovingDelayAllocatesNothing)
{
    trv::SmoothedDelayLine line;
    line.prepare (44100.0, 512);
    juce::AudioBuffer<float> buffer (1, 512);
    buffer.clear();
    juce::dsp::AudioBlock<float> block (buffer);

    // Counting starts after the line and the buffer are set up, since those steps may allocate.
    // The first setDelay jumps to 1000, the next seven glide towards 1300 up to 3100, and the
    // final clear is counted too.
    testing_support::ScopedAllocationCounter counter;
    for (int i = 0; i < 8; ++i)
    {
        line.setDelay (1000.0 + 300.0 * i);
        line.process (block);
    }
    line.clear();
    EXPECT_EQ (counter.count(), 0u);
}

namespace
{
// The line built the plain way: JUCE's Lagrange delay line read and written
// sample by sample, its delay gliding as the smoothed line's does.
struct PlainDelayLine
{
    // The capacity is ten seconds or minimumCapacity, whichever is larger. At the 48 kHz used
    // below, ten seconds are 480000 samples, so the delays up to 960000 depend on minimumCapacity.
    explicit PlainDelayLine (double rate) : line (juce::jmax (trv::SmoothedDelayLine::minimumCapacity, juce::roundToInt (10.0 * rate)))
    {
        line.prepare ({ rate, 512, 1 });
        time.reset (rate, trv::SmoothedDelayLine::defaultRampSeconds);
    }

    // The first delay jumps and later ones glide, as on the smoothed line after prepare. Without
    // the flag this line would glide up from zero and the two outputs would differ.
    void setDelay (double samples)
    {
        if (first)
            time.setCurrentAndTargetValue (samples);
        else
            time.setTargetValue (samples);
        first = false;
    }

    void process (float* data, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // The input is kept because data is overwritten in place. Reading before writing means
            // that a delay of 1 returns the sample pushed in the previous round; the true argument
            // moves the read position on with the read.
            const auto input = data[i];
            data[i] = line.popSample (0, (float) time.getNextValue(), true);
            line.pushSample (0, input);
        }
    }

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> time;
    bool first = true;
};
} // namespace

TEST (SmoothedDelayLine, ReadsAsThePlainLineForSteadyAndGlidingDelays)
{
    // Each case: delays set one after another, each held for some blocks;
    // enough samples pass to go round the ring at least once.
    struct Case
    {
        const char* name;
        std::vector<double> delays;
        int blockSize;
    };
    const Case cases[] = {
        { "one sample", { 1.0 }, 512 },
        { "between one and two samples", { 1.5, 1.25 }, 480 },
        { "whole samples", { 2.0, 300.0, 27988.0 }, 512 },
        { "fractions", { 27987.7, 3.2, 950000.5 }, 1000 },
        { "near the longest", { 959990.25, 960000.0 }, 4096 },
    };
    constexpr double rate = 48000.0;
    constexpr int total = 1100000;
    for (const auto& c : cases)
    {
        trv::SmoothedDelayLine smoothed;
        smoothed.prepare (rate, c.blockSize);
        PlainDelayLine plain (rate);

        juce::Random random (42);
        std::vector<float> a ((size_t) c.blockSize), b ((size_t) c.blockSize);
        int done = 0, changes = 0;
        // The run is split evenly among the delays: with three, a stretch is 1100000 / 3 + 1 =
        // 366667 samples, so in blocks of 1000 the changes fall at 0, 367000 and 734000.
        while (done < total)
        {
            // A new delay every so often: first a jump, then glides.
            if (done / (total / (int) c.delays.size() + 1) >= changes && changes < (int) c.delays.size())
            {
                smoothed.setDelay (c.delays[(size_t) changes]);
                plain.setDelay (c.delays[(size_t) changes]);
                ++changes;
            }
            for (size_t i = 0; i < a.size(); ++i)
                a[i] = b[i] = random.nextFloat() - 0.5f;
            float* channels[] = { a.data() };
            juce::dsp::AudioBlock<float> block (channels, 1, a.size());
            smoothed.process (block);
            plain.process (b.data(), c.blockSize);
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_NEAR (a[i], b[i], 1e-6f) << c.name << ", sample " << done + (int) i;
            done += c.blockSize;
        }
    }
}

TEST (SmoothedDelayLine, AfterAClearReadsAsAFreshlyPreparedLine)
{
    // Each case: the noise heard before the clear (a clear after each
    // stretch), then delays that reach back past the clear, steady and
    // gliding, each set from the given sample on; the samples after the
    // clear go round the ring at least once.
    struct Case
    {
        const char* name;
        std::vector<int> before;
        std::vector<std::pair<int, double>> delays;
        int blockSize;
    };
    // In "gliding while the ring fills" the change at 958000 ramps for 4800 samples, up to 962800,
    // so the glide is still running around sample 960000.
    const Case cases[] = {
        { "one sample", { 1000000 }, { { 0, 1.0 } }, 512 },
        { "between one and two samples", { 1000000 }, { { 0, 1.5 }, { 400000, 1.25 } }, 480 },
        { "whole samples", { 1000000 }, { { 0, 300.0 }, { 400000, 27988.0 } }, 512 },
        { "fractions", { 1000000 }, { { 0, 27987.7 }, { 500000, 950000.5 } }, 1000 },
        { "near the longest", { 1000000 }, { { 0, 959990.25 }, { 500000, 960000.0 } }, 4096 },
        { "gliding into the cleared part", { 1000000 }, { { 0, 100.0 }, { 50000, 900000.5 } }, 512 },
        { "gliding out of the cleared part", { 1000000 }, { { 0, 900000.25 }, { 300000, 1000.5 }, { 600000, 959999.75 } }, 333 },
        { "gliding while the ring fills", { 1000000 }, { { 0, 1000.5 }, { 958000, 700000.25 } }, 1000 },
        { "part of the ring written", { 200000 }, { { 0, 800000.5 }, { 100000, 150000.0 } }, 512 },
        { "cleared again before the ring filled", { 1000000, 100000 }, { { 0, 900000.5 }, { 500000, 120000.5 } }, 512 },
    };
    constexpr double rate = 48000.0;
    constexpr int total = 1000000;
    for (const auto& c : cases)
    {
        trv::SmoothedDelayLine cleared, fresh;
        cleared.prepare (rate, c.blockSize);
        fresh.prepare (rate, c.blockSize);

        juce::Random random (7);
        std::vector<float> a ((size_t) c.blockSize), b ((size_t) c.blockSize);
        const auto noise = [&random] (std::vector<float>& samples) {
            for (auto& s : samples)
                s = random.nextFloat() - 0.5f;
        };
        float* channels[] = { a.data() };
        juce::dsp::AudioBlock<float> block (channels, 1, a.size());

        // This earlier delay is to leave no trace: after the clear, the first setDelay must jump
        // on this line just as it does on the fresh one.
        cleared.setDelay (700000.5);
        for (const int stretch : c.before)
        {
            for (int done = 0; done < stretch; done += c.blockSize)
            {
                noise (a);
                cleared.process (block);
            }
            cleared.clear();
        }

        size_t next = 0;
        for (int done = 0; done < total; done += c.blockSize)
        {
            // Changes take effect at block starts, so one due at 400000 in blocks of 480 is
            // applied at 400320. Both lines get it in the same round, or their ramps would part.
            for (; next < c.delays.size() && c.delays[next].first <= done; ++next)
            {
                cleared.setDelay (c.delays[next].second);
                fresh.setDelay (c.delays[next].second);
            }
            noise (a);
            b = a;
            cleared.process (block);
            float* freshChannels[] = { b.data() };
            juce::dsp::AudioBlock<float> freshBlock (freshChannels, 1, b.size());
            fresh.process (freshBlock);
            // Exact equality, unlike the tolerance used against the plain line: after a clear not
            // even rounding may differ from a fresh line.
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ (a[i], b[i]) << c.name << ", sample " << done + (int) i;
        }
    }
}
