/*
 * Checks the resonant filter and the helpers that name its modes, format its frequency and map its
 * parameters. Signal tests send sines, noise or impulses through a filter in place and compare the
 * result with limits or with a gain computed from the design formula. The filter has to be
 * prepared with a rate, block size and channel count before it processes. It then asks a callback
 * for its settings, passing the modulator value reached at that point of the block, so tests
 * control or record the settings through that callback.
 */
#include <gtest/gtest.h>

#include <complex>

#include "AllocationCounter.h"
#include "EffectSignals.h"
#include "dsp/ResonantFilter.h"

using namespace effect_signals;

namespace
{
// Measures a new filter, so no memory carries over between calls. The prepared block size of 256
// matches the default block of sineGain, and the callback ignores the modulator to hold the
// settings still.
double filterSineGainDb (trv::FilterMode mode, trv::FilterSettings settings, double frequency, double sampleRate = 44100.0)
{
    trv::ResonantFilter filter (mode);
    filter.prepare (sampleRate, 256, 1);
    return toDecibels (sineGain ([&] (auto& block) { filter.process (block, 0.0f, [&] (float) { return settings; }); }, sampleRate, frequency));
}
// Gain in decibels of the state-variable filter's design: the analog
// prototype through the bilinear transform, at a cutoff of at most 0.45 times
// the rate.
double svfDesignGainDb (trv::FilterMode mode, trv::FilterSettings settings, double sampleRate, double frequency)
{
    // Dividing the two tangents puts the cutoff at s = j, which undoes the frequency warping of
    // the bilinear transform there. At that point the denominator is j / Q, so the band-pass gain
    // equals the resonance: 4.125 gives about 12.3 dB. The frequency must stay below half the
    // rate, where the tangent has its pole.
    const auto pi = juce::MathConstants<double>::pi;
    const auto cutoff = std::min ((double) settings.frequency, 0.45 * sampleRate);
    const std::complex<double> s (0.0, std::tan (pi * frequency / sampleRate) / std::tan (pi * cutoff / sampleRate));
    const auto denominator = s * s + s / (double) settings.resonance + 1.0;
    const auto numerator = mode == trv::FilterMode::lowPass ? std::complex<double> (1.0) : mode == trv::FilterMode::highPass ? s * s : s;
    return toDecibels (std::abs (numerator / denominator));
}
} // namespace

// Below 1 kHz the text is in whole hertz. Above it the decimal is kept even when it is zero, so
// 14006 Hz reads "14.0 kHz".
TEST (FilterText, FrequencyKeepsOneDecimalFromOneKilohertz)
{
    const std::pair<double, const char*> cases[] = {
        { 20.0, "20 Hz" }, { 440.0, "440 Hz" }, { 1234.0, "1.2 kHz" }, { 10010.0, "10.0 kHz" }, { 14006.0, "14.0 kHz" }, { 20000.0, "20.0 kHz" },
    };
    for (const auto& [hz, text] : cases)
        EXPECT_EQ (trv::filterFrequencyText (hz), text) << hz;
}

// Follows a new effect from its state through the mappings into the filter. The expected 10010 Hz
// is halfway between 20 Hz and 20 kHz.
TEST (FilterMapping, NewFilterAtModulatorZeroRunsAtItsReferenceSettings)
{
    for (int mode : { 0, 1, 2 })
    {
        const auto effect = trv::makeFilterEffectState (mode);
        auto frequency = trv::makeFilterFrequencyMapping();
        auto resonance = trv::makeFilterResonanceMapping();
        // Attaching comes before reading the mapped values, so the mappings work on this effect's
        // state.
        frequency.attachToEffect (effect);
        resonance.attachToEffect (effect);

        const trv::FilterSettings settings { (float) frequency.getMappedValue (0.0), (float) resonance.getMappedValue (0.0) };
        EXPECT_FLOAT_EQ (settings.frequency, 10010.0f);
        EXPECT_FLOAT_EQ (settings.resonance, 4.125f);

        trv::ResonantFilter filter (trv::filterModeFromText (effect["filter"]));
        filter.prepare (44100.0, 64, 1);
        juce::AudioBuffer<float> buffer (1, 64);
        buffer.clear();
        juce::dsp::AudioBlock<float> block (buffer);
        // The block is silent because its sound does not matter; processing it makes the filter
        // take over the settings that the getters report.
        filter.process (block, 0.0f, [&] (float) { return settings; });
        EXPECT_FLOAT_EQ (filter.getCutoffFrequency(), 10010.0f);
        EXPECT_NEAR (1.0 / filter.getResonance(), 0.242, 0.001);
        EXPECT_EQ ((int) filter.getMode(), mode);
    }
    // A mode number outside 0 to 2, here 7, falls back to low-pass.
    EXPECT_EQ (trv::makeFilterEffectState (7)["filter"].toString(), "lowpass");
    EXPECT_EQ ((int) trv::makeFilterEffectState (1)["Modulator"], 4);
}

// Text that names no known mode, such as "notch", selects band-pass. This differs from an unknown
// mode number in makeFilterEffectState, which gives low-pass.
TEST (FilterMode, FilterTextChoosesTheModeAndItsName)
{
    const std::tuple<const char*, trv::FilterMode, const char*> cases[] = {
        { "lowpass", trv::FilterMode::lowPass, "Low Pass" },
        { "highpass", trv::FilterMode::highPass, "High Pass" },
        { "bandpass", trv::FilterMode::bandPass, "Band Pass" },
        { "notch", trv::FilterMode::bandPass, "Band Pass" },
        { "", trv::FilterMode::bandPass, "Band Pass" },
    };
    for (const auto& [text, mode, name] : cases)
    {
        EXPECT_EQ (trv::filterModeFromText (text), mode) << text;
        EXPECT_EQ (trv::filterModeName (mode), name);
    }
}

TEST (FilterSignal, ModesPassAndStopTheirBands)
{
    // A resonance of 0.7071 gives a flat pass band without a peak. The stop-band sines lie a
    // decade from the cutoff, where a two-pole slope has fallen by about 40 dB, so the limit of
    // -35 leaves some margin.
    const trv::FilterSettings settings { 1000.0f, 0.7071f };
    EXPECT_NEAR (filterSineGainDb (trv::FilterMode::lowPass, settings, 100.0), 0.0, 0.2);
    EXPECT_LT (filterSineGainDb (trv::FilterMode::lowPass, settings, 10000.0), -35.0);
    EXPECT_NEAR (filterSineGainDb (trv::FilterMode::highPass, settings, 10000.0), 0.0, 0.2);
    EXPECT_LT (filterSineGainDb (trv::FilterMode::highPass, settings, 100.0), -35.0);
    // The band-pass output peaks at the resonance.
    EXPECT_NEAR (filterSineGainDb (trv::FilterMode::bandPass, { 1000.0f, 4.125f }, 1000.0), toDecibels (4.125), 0.2);
}

// The cutoff is held at 0.45 times the rate, so 20 kHz at a rate of 32000 becomes 14400 Hz. A zero
// or negative resonance is raised to minimumQ, which keeps the division by it finite.
TEST (ResonantFilter, KeepsCutoffBelowHalfTheRateAndResonancePositive)
{
    struct Case
    {
        double sampleRate;
        trv::FilterSettings settings;
        float cutoff, resonance;
    };
    const Case cases[] = {
        { 44100.0, { 10010.0f, 4.125f }, 10010.0f, 4.125f },
        { 32000.0, { 20000.0f, 4.125f }, 14400.0f, 4.125f },
        { 22050.0, { 20000.0f, 8.0f }, 9922.5f, 8.0f },
        { 44100.0, { 1000.0f, 0.0f }, 1000.0f, trv::minimumQ },
        { 44100.0, { 1000.0f, -3.0f }, 1000.0f, trv::minimumQ },
    };
    for (const auto& c : cases)
    {
        trv::ResonantFilter filter (trv::FilterMode::bandPass);
        filter.prepare (c.sampleRate, 512, 1);

        // Full-scale noise stays bounded through the filter.
        juce::Random random (7);
        // The fixed seed repeats the same noise on every run. One filter handles all 16 blocks, so
        // growth from an unstable design would build up and show in the last block, which the
        // buffer still holds after the loop.
        juce::AudioBuffer<float> buffer (1, 512);
        for (int block = 0; block < 16; ++block)
        {
            for (int i = 0; i < 512; ++i)
                buffer.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);
            juce::dsp::AudioBlock<float> audio (buffer);
            filter.process (audio, 0.0f, [&] (float) { return c.settings; });
        }

        EXPECT_FLOAT_EQ (filter.getCutoffFrequency(), c.cutoff) << c.sampleRate;
        EXPECT_FLOAT_EQ (filter.getResonance(), c.resonance) << c.settings.resonance;
        // The last frequency is the one asked for, before the limit: 20000 here even where the
        // cutoff is 14400.
        EXPECT_FLOAT_EQ (filter.getLastFrequency(), c.settings.frequency);
        const auto peak = buffer.getMagnitude (0, 512);
        EXPECT_TRUE (std::isfinite (peak));
        EXPECT_LT (peak, 1000.0f) << c.settings.frequency << " Hz at " << c.sampleRate;
    }
}

// Settings are asked for once per chunk of 8 samples, at the value the ramp has at the chunk's
// first sample. With 17 samples the chunks start at 0, 8 and 16 of a span of 16, which gives 0,
// 0.45 and 0.9.
TEST (ResonantFilter, ChunksReachTheBlockValueAndOneSampleBlocksUseIt)
{
    struct Case
    {
        int numSamples;
        std::vector<float> chunkValues;
    };
    // From 0 towards 0.9: 9 samples reach 0.9 at the chunk starting at sample
    // 8; a single sample, which has no span to interpolate over, takes 0.9.
    const Case cases[] = { { 9, { 0.0f, 0.9f } }, { 1, { 0.9f } }, { 17, { 0.0f, 0.45f, 0.9f } } };
    for (const auto& c : cases)
    {
        trv::ResonantFilter filter (trv::FilterMode::lowPass);
        filter.prepare (44100.0, 64, 1);
        juce::AudioBuffer<float> buffer (1, c.numSamples);
        buffer.clear();
        juce::dsp::AudioBlock<float> block (buffer);

        // Recording the callback's arguments shows both how often the filter asks and with what
        // value.
        std::vector<float> asked;
        filter.process (block, 0.9f, [&] (float u) {
            asked.push_back (u);
            return trv::FilterSettings { 20000.0f - 19980.0f * u, 4.125f };
        });

        ASSERT_EQ (asked.size(), c.chunkValues.size()) << c.numSamples;
        for (size_t i = 0; i < c.chunkValues.size(); ++i)
            EXPECT_FLOAT_EQ (asked[i], c.chunkValues[i]) << c.numSamples << " samples, chunk " << i;
        // Dividing by the zero span of a one-sample block would give NaN, which would pass through
        // the callback into this frequency.
        EXPECT_TRUE (std::isfinite (filter.getLastFrequency()));
    }
}

TEST (ResonantFilter, BypassClearsTheMemoryAndMovingSettingsAllocateNothing)
{
    trv::ResonantFilter filter (trv::FilterMode::lowPass);
    filter.prepare (44100.0, 256, 1);
    auto settingsAt = [] (float u) { return trv::FilterSettings { 200.0f + 5000.0f * u, 0.5f + 4.0f * u }; };

    auto ringing = makeImpulse (256);
    juce::dsp::AudioBlock<float> block (ringing);
    // Counting starts after the filter and the buffer exist, since creating them may allocate.
    testing_support::ScopedAllocationCounter counter;
    for (int i = 1; i <= 8; ++i)
        filter.process (block, (float) i / 8.0f, settingsAt);
    // The count is read before the bypass, so it covers the eight blocks with moving settings.
    EXPECT_EQ (counter.count(), 0u);

    filter.bypass (1.0f);
    // With silent input, any output could come only from the filter's memory, so an exact zero
    // proves that the bypass emptied it.
    ringing.clear();
    filter.process (block, 1.0f, settingsAt);
    EXPECT_EQ (ringing.getMagnitude (0, 256), 0.0f);
}

// Settings stay equal across the second preparation, so a filter that redesigned just on changed
// settings would keep coefficients for the old rate. At 48000 a 20 kHz cutoff fits under the limit
// of 21600, but at 32000 it must drop to 14400.
TEST (ResonantFilter, PreparationDesignsTheSettingsInUseForTheNewRate)
{
    struct Case
    {
        trv::FilterMode mode;
        trv::FilterSettings settings;
        double fromRate, toRate;
    };
    // A cutoff mapped to 20 kHz is held at 0.45 times the rate: after a drop
    // it must come down to the new limit, after a rise go up to the mapping.
    const Case cases[] = {
        { trv::FilterMode::lowPass, { 20000.0f, 0.7071f }, 48000.0, 32000.0 },
        { trv::FilterMode::bandPass, { 20000.0f, 4.125f }, 48000.0, 32000.0 },
        { trv::FilterMode::lowPass, { 20000.0f, 0.7071f }, 32000.0, 48000.0 },
        { trv::FilterMode::highPass, { 1000.0f, 2.0f }, 44100.0, 96000.0 },
        { trv::FilterMode::bandPass, { 5000.0f, 8.0f }, 192000.0, 44100.0 },
    };
    for (const auto& c : cases)
    {
        trv::ResonantFilter filter (c.mode);
        const auto settingsAt = [&c] (float) { return c.settings; };
        filter.prepare (c.fromRate, 512, 1);
        // The gain is discarded; this run puts the settings in use at the old rate. Its block size
        // of 512 matches the first preparation.
        sineGain ([&] (auto& block) { filter.process (block, 0.0f, settingsAt); }, c.fromRate, 1000.0, 4096, 512);

        // The modulator and the curves stand still across the preparation.
        filter.prepare (c.toRate, 256, 1);
        // The highest sine, 14 kHz, lies below half of the lowest new rate, 32000. The filter
        // keeps its memory from one sine to the next, which sineGain tolerates by measuring the
        // second half.
        for (double frequency : { 500.0, 5000.0, 14000.0 })
        {
            const auto measured = toDecibels (sineGain ([&] (auto& block) { filter.process (block, 0.0f, settingsAt); }, c.toRate, frequency));
            ASSERT_TRUE (std::isfinite (measured)) << frequency << " Hz after " << c.fromRate << " -> " << c.toRate;
            EXPECT_NEAR (measured, svfDesignGainDb (c.mode, c.settings, c.toRate, frequency), 0.1)
                << frequency << " Hz after " << c.fromRate << " -> " << c.toRate;
        }
    }
}
