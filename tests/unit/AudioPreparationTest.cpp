#include <gtest/gtest.h>

#include "HostileInput.h"
#include "LogFileCapture.h"
#include "NonFiniteInjector.h"
#include "core/TravulonProcessor.h"

#include <cmath>
#include <limits>

// Whatever rate and block size a host passes, a preparation returns soon,
// with memory bounded by what the highest supported rate needs, and the
// blocks after it are finite. Rates above the supported ones are prepared as
// the highest, with a logged fault.
TEST (AudioPreparation, AnyRateAndBlockSizeIsPreparedWithBoundedWork)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double rates[] = { 0.0, -48000.0, nan, 1.0, 8000.0, 48000.0, 384000.0, 1.0e6, 1.0e9, 1.0e300, inf };
    const int blockSizes[] = { 0, 1, 512, std::numeric_limits<int>::max() };

    // Every kind, reverbs with the longest built-in response: each delay line
    // and each response grows with the rate.
    trv::TravulonProcessor p;
    p.engine.renderer.loadEffects (testing_support::chainOf ({ "Delay", "Gain", "eq", "Filter", "Reverb impulse=Hall", "LFE",
                                                               "Reverb impulse=Hallway", "Delay" }));
    for (const auto rate : rates)
        for (const auto blockSize : blockSizes)
        {
            const auto name = juce::String (rate) + " Hz, " + juce::String (blockSize) + " samples";
            const testing_support::LogFileCapture log (p);
            testing_support::resetPeakMemory();
            const auto before = testing_support::peakMegabytes();
            {
                testing_support::Watchdog dog (30.0, [&name] { return "preparing at " + name.toStdString(); });
                p.prepareToPlay (rate, blockSize);

                // Host blocks up to twice the largest prepared size.
                const int length = juce::jlimit (1, 2 * trv::TravulonProcessor::largestPreparedBlock + 3, blockSize);
                juce::AudioBuffer<float> buffer (12, length);
                juce::MidiBuffer midi;
                for (int block = 0; block < 4; ++block)
                {
                    buffer.clear();
                    for (int i = 0; i < length; ++i)
                        buffer.setSample (0, i, 0.25f * std::sin (0.01f * (float) i));
                    p.processBlock (buffer, midi);
                    for (int ch = 0; ch < 12; ++ch)
                        for (int i = 0; i < length; ++i)
                            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << name;
                }
            }
            const auto risen = testing_support::peakMegabytes() - before;
            EXPECT_LT (risen, 160.0 * testing_support::sanitizerSlowdown) << name;

            const bool tooHigh = rate > trv::TravulonProcessor::highestSampleRate;
            EXPECT_LE (p.spec.sampleRate, trv::TravulonProcessor::highestSampleRate) << name;
            EXPECT_LE (p.spec.blockSize, trv::TravulonProcessor::largestPreparedBlock) << name;
            EXPECT_EQ (log.text().contains ("Sample rate " + juce::String (rate, 0) + " Hz is above the highest supported"), tooHigh)
                << name << ": " << log.text();
        }
}
