#include <gtest/gtest.h>

#include "dsp/GainRamp.h"

#include <vector>

// The gain effect's ramp promises the very samples of JUCE's linear gain
// (the sound of existing sessions must not change): both take the same
// targets over blocks of uneven sizes, with ramps ending inside a block,
// targets changed halfway through a ramp, resets and a new ramp time.
TEST (GainRamp, GivesTheSamplesOfJucesLinearGain)
{
    constexpr double rate = 48000.0;
    trv::GainRamp ramp;
    juce::dsp::Gain<float> reference;
    ramp.setRampDuration (0.05);
    reference.setRampDurationSeconds (0.05);
    ramp.prepare (rate);
    reference.prepare ({ rate, 512, 1 });

    struct Block
    {
        float target;
        int samples;
        bool resetFirst = false;
        double rampSeconds = 0.05;
    };
    const Block blocks[] = {
        { 0.5f, 512 },   { 0.5f, 1000 }, { 0.5f, 1500 }, // fades in from silence, ends inside the third block
        { 0.25f, 100 },  { 2.0f, 700 },  { 2.0f, 3000 }, // a new target halfway through a ramp
        { 1.0f, 2500 },  { 1.0f, 64 },                   // unity at rest
        { 0.1f, 33, true }, { 0.7f, 1 }, { 0.7f, 2399 }, { 0.7f, 2 }, // a ramp ending on a block's last sample
        { 0.3f, 300, false, 0.001 },                    // a shorter ramp time
        { 0.9f, 300, false, 0.0 },                      // no ramp: at once
    };

    std::vector<float> ours, theirs;
    int blockIndex = 0;
    for (const auto& b : blocks)
    {
        if (b.resetFirst)
        {
            ramp.reset();
            reference.reset();
        }
        ramp.setRampDuration (b.rampSeconds);
        reference.setRampDurationSeconds (b.rampSeconds);
        ours.assign ((size_t) b.samples, 0.0f);
        for (int i = 0; i < b.samples; ++i)
            ours[(size_t) i] = 0.5f + 0.25f * (float) ((i * 7919) % 13) / 13.0f;
        theirs = ours;

        ramp.setTarget (b.target);
        reference.setGainLinear (b.target);
        float* ourChannel[] = { ours.data() };
        float* theirChannel[] = { theirs.data() };
        juce::dsp::AudioBlock<float> ourBlock (ourChannel, 1, (size_t) b.samples), theirBlock (theirChannel, 1, (size_t) b.samples);
        ramp.process (ourBlock);
        reference.process (juce::dsp::ProcessContextReplacing<float> (theirBlock));

        for (int i = 0; i < b.samples; ++i)
            ASSERT_EQ (ours[(size_t) i], theirs[(size_t) i]) << "block " << blockIndex << ", sample " << i;
        EXPECT_EQ (ramp.isRamping(), reference.isSmoothing()) << "block " << blockIndex;
        ++blockIndex;
    }
}
