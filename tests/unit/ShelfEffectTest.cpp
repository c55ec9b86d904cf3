/*
 * Checks an equaliser effect at each stage: the display texts, the curves that map a modulator to
 * frequency, gain and Q, the biquad design, and the filter bank that runs it on audio. The bank
 * tests construct a bank for one shape, prepare it with a rate, block size and channel count, then
 * process blocks with a target modulator value and a function that turns modulator values into
 * settings. The bank remembers the modulator between blocks, so the order of the process calls in
 * a test decides the expected values. The helpers at the top compare measured sine gains and
 * computed responses in decibels.
 */
#include <gtest/gtest.h>

#include <complex>

#include "AllocationCounter.h"
#include "EffectSignals.h"
#include "dsp/ShelfFilter.h"

using namespace effect_signals;

namespace
{
// Largest pole radius of a normalised biquad {b0, b1, b2, a0, a1, a2}.
double poleRadius (const std::array<float, 6>& c)
{
    // Dividing by a0 lets the poles be read as the roots of z * z + a1 * z + a2.
    const auto a1 = (double) c[4] / c[3];
    const auto a2 = (double) c[5] / c[3];
    // The square root is taken in complex numbers because a resonant filter has a negative
    // discriminant, for which a real square root would give not a number.
    const auto root = std::sqrt (std::complex<double> (a1 * a1 - 4.0 * a2));
    return std::max (std::abs ((-a1 + root) * 0.5), std::abs ((-a1 - root) * 0.5));
}

// Gain in decibels of a biquad {b0, b1, b2, a0, a1, a2} at a frequency.
double biquadGainDb (const std::array<float, 6>& c, double sampleRate, double frequency)
{
    // This is the delay of one sample, z to the power of minus one, on the unit circle. It
    // therefore multiplies b1 and a1 once and b2 and a2 twice.
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
    const auto numerator = (double) c[0] + (double) c[1] * z + (double) c[2] * z * z;
    const auto denominator = (double) c[3] + (double) c[4] * z + (double) c[5] * z * z;
    return toDecibels (std::abs (numerator / denominator));
}

// Measures a new bank with a sine. The modulator stays at 0 and the settings function ignores it,
// so the filter stands still and the result is its steady gain.
double eqSineGainDb (trv::EqShape shape, trv::EqSettings settings, double frequency)
{
    trv::EqFilterBank bank (shape);
    bank.prepare (44100.0, 256, 1);
    return toDecibels (sineGain ([&] (auto& block) { bank.process (block, 0.0f, [&] (float) { return settings; }); }, 44100.0, frequency));
}
} // namespace

TEST (ShelfText, FrequencyAndOneDecimalTexts)
{
    // The decimal is shown from 1 kHz up to just under 10 kHz: 1234 Hz gives 1.2 kHz, while 10010
    // Hz gives 10 kHz.
    const std::pair<double, const char*> frequencies[] = {
        { 20.0, "20 Hz" }, { 440.0, "440 Hz" }, { 999.4, "999 Hz" }, { 1234.0, "1.2 kHz" },
        { 9949.0, "9.9 kHz" }, { 10010.0, "10 kHz" }, { 14006.0, "14 kHz" }, { 20000.0, "20 kHz" },
    };
    for (const auto& [hz, text] : frequencies)
        EXPECT_EQ (trv::shelfFrequencyText (hz), text) << hz;

    EXPECT_EQ (trv::oneDecimalText (2.34), "2.3");
    EXPECT_EQ (trv::oneDecimalText (2.125), "2.1");
    EXPECT_EQ (trv::oneDecimalText (0.707), "0.7");
}

TEST (ShelfMapping, DefaultShelfAndPointlessMappingsAtTheReferenceModulatorValues)
{
    struct Case
    {
        juce::ValueTree effect;
        double modulator, frequency, gain, q;
    };
    // The bare effect in the last row has no stored curves, so its frequency follows the modulator
    // in a straight line: 20 + 19980 * 0.7 = 14006 Hz. Its gain rests at the bottom of the range.
    const Case cases[] = {
        { trv::makeShelfEffectState (true), 0.0, 10010.0, -24.8, 2.125 },
        { trv::makeShelfEffectState (false), 0.0, 10010.0, -24.8, 2.125 },
        { trv::makeShelfEffectState (true), 1.0, 6014.0, -61.6, 2.125 },
        { juce::ValueTree ("Effect"), 0.7, 14006.0, -80.0, 2.125 },
    };
    for (const auto& c : cases)
    {
        // The mappings are made anew for each case, so nothing attached for an earlier effect can
        // affect a later one.
        auto frequency = trv::makeEqFrequencyMapping();
        auto gain = trv::makeEqGainMapping();
        auto q = trv::makeEqQMapping();
        for (auto* curve : { &gain, &frequency, &q })
            curve->attachToEffect (c.effect);

        // Frequency and gain may differ by one percent of the expected value. The absolute value
        // keeps the tolerance positive for negative gains.
        EXPECT_NEAR (frequency.getMappedValue (c.modulator), c.frequency, 0.01 * c.frequency) << c.modulator;
        EXPECT_NEAR (gain.getMappedValue (c.modulator), c.gain, 0.01 * std::abs (c.gain)) << c.modulator;
        EXPECT_DOUBLE_EQ (q.getMappedValue (c.modulator), c.q);
    }

    const auto state = trv::makeShelfEffectState (false);
    EXPECT_EQ (state["Type"].toString(), "eq");
    EXPECT_EQ (state["eq"].toString(), "lowshelf");
    EXPECT_EQ ((int) state["Modulator"], 2);
    EXPECT_EQ (state.getNumChildren(), 2);
    EXPECT_EQ (trv::makeEqFrequencyMapping().getEndText(), "20 kHz");
    EXPECT_EQ (trv::makeEqGainMapping().getStartText(), "-80 dB");
}

TEST (ShelfShape, EqTextChoosesTheShapeAndItsName)
{
    // The match depends on case: "BandPass" is not "bandpass" and gets the high shelf, the shape
    // used for unknown text.
    const std::tuple<const char*, trv::EqShape, const char*> cases[] = {
        { "lowshelf", trv::EqShape::lowShelf, "Low Shelf" },
        { "highshelf", trv::EqShape::highShelf, "High Shelf" },
        { "bandpass", trv::EqShape::bandPass, "Band Pass" },
        { "BandPass", trv::EqShape::highShelf, "High Shelf" },
        { "", trv::EqShape::highShelf, "High Shelf" },
    };
    for (const auto& [text, shape, name] : cases)
    {
        EXPECT_EQ (trv::eqShapeFromText (text), shape) << text;
        EXPECT_EQ (trv::eqShapeName (shape), name);
    }
}

TEST (ShelfCoefficients, StayStableAndFiniteForEveryMappedValue)
{
    struct Case
    {
        trv::EqShape shape;
        double sampleRate;
        float frequency, gain, q;
    };
    // Top of the frequency range at rates below 40 kHz, and Q values that a
    // curve outside its range can produce.
    const Case cases[] = {
        { trv::EqShape::bandPass, 32000.0, 20000.0f, 0.0f, 2.0f },
        { trv::EqShape::bandPass, 22050.0, 20000.0f, 0.0f, 4.0f },
        { trv::EqShape::highShelf, 32000.0, 20000.0f, 12.0f, 2.0f },
        { trv::EqShape::lowShelf, 22050.0, 20000.0f, -80.0f, 0.25f },
        { trv::EqShape::highShelf, 44100.0, 10010.0f, -24.8f, 0.0f },
        { trv::EqShape::lowShelf, 44100.0, 1000.0f, 6.0f, -0.5f },
        { trv::EqShape::bandPass, 44100.0, 1000.0f, 0.0f, -1.0f },
        { trv::EqShape::highShelf, 44100.0, 1000.0f, -60.0f, std::nanf ("") },
    };
    for (const auto& c : cases)
    {
        // The raw values go straight into the design, so the design itself has to limit them. At
        // 22050 Hz, for instance, a frequency of 20000 Hz lies far above half the rate, 11025 Hz.
        const auto coefficients = trv::makeEqCoefficients (c.shape, c.sampleRate, c.frequency, c.gain, c.q);
        for (auto value : coefficients)
            EXPECT_TRUE (std::isfinite (value)) << c.frequency << " Hz, Q " << c.q;
        // With both poles inside the unit circle the filter's ringing dies away. On or outside the
        // circle it would go on or grow.
        EXPECT_LT (poleRadius (coefficients), 1.0) << c.frequency << " Hz at " << c.sampleRate << ", Q " << c.q;
    }
}

TEST (ShelfCoefficients, SafeRangesDropNotANumberAsTheLibrarysMinAndMaxDo)
{
    // The limits are written out rather than calls to std::fmin and
    // std::fmax; every value a curve or a stored state can produce must get
    // what those give.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf ("");
    const float values[] = { nan, -nan, inf, -inf, 0.0f, -0.0f, 1e-40f, 0.005f, 1.0f, 2.0f, 440.0f, 19845.0f, 19846.0f, 3e38f, -5.0f };
    for (const double rate : { 44100.0, 2.0 }) // at 2 Hz the highest frequency lies below the lowest
        for (const float lowest : { 1.0f, 2.0f })
            for (const float f : values)
            {
                const auto highest = (float) (trv::maximumFrequencyShare * rate);
                // The lower limit is applied first, and fmax returns its other argument for not a
                // number, so the expected value is a number that can be compared exactly. The
                // inner maximum keeps the upper limit from falling below the lower one; at 2 Hz
                // every input therefore gives the lowest frequency.
                const float expected = std::fmin (std::fmax (f, lowest), std::max (highest, lowest));
                EXPECT_EQ (trv::safeFrequency (f, rate, lowest), expected) << f << " Hz at " << rate << ", lowest " << lowest;
            }
    for (const float q : values)
        EXPECT_EQ (trv::safeQ (q), std::fmax (q, trv::minimumQ)) << "Q " << q;
}

TEST (ShelfSignal, HighShelfCutsAboveItsFrequencyOnly)
{
    // The default high shelf where its modulator is 0.
    const trv::EqSettings settings { 10010.0f, -24.8f, 2.125f };
    EXPECT_NEAR (eqSineGainDb (trv::EqShape::highShelf, settings, 200.0), 0.0, 0.1);
    EXPECT_NEAR (eqSineGainDb (trv::EqShape::highShelf, settings, 20000.0), -24.8, 1.0);
    // The low shelf with the same settings is the mirror image: it takes the cut at 200 Hz and
    // leaves 20 kHz alone.
    EXPECT_NEAR (eqSineGainDb (trv::EqShape::lowShelf, settings, 200.0), -24.8, 0.5);
    EXPECT_NEAR (eqSineGainDb (trv::EqShape::lowShelf, settings, 20000.0), 0.0, 1.0);
}

TEST (ShelfSignal, BandPassHasUnityGainAtItsCentreAndIgnoresTheGain)
{
    // A boost and a deep cut are tried, so a gain that leaked into the band-pass would move its
    // centre well away from 0 dB.
    for (auto gain : { 12.0f, -80.0f })
    {
        const trv::EqSettings settings { 1000.0f, gain, 2.0f };
        EXPECT_NEAR (eqSineGainDb (trv::EqShape::bandPass, settings, 1000.0), 0.0, 0.2);
        // One decade below the centre, a second-order band-pass with Q 2 is down by about 26 dB,
        // which leaves room under the limit.
        EXPECT_LT (eqSineGainDb (trv::EqShape::bandPass, settings, 100.0), -20.0);
    }
}

TEST (EqFilterBank, ModulatorMovesInStepsOfEightSamplesTowardsTheBlockValue)
{
    trv::EqFilterBank bank (trv::EqShape::highShelf);
    bank.prepare (44100.0, 64, 1);
    // Nine samples make one full chunk of eight and a last chunk of a single sample.
    juce::AudioBuffer<float> buffer (1, 9);
    buffer.clear();
    juce::dsp::AudioBlock<float> block (buffer);

    std::vector<float> asked;
    auto settingsAt = [&] (float u) {
        // Records each modulator value the bank asks about, so the test can check both the number
        // and the position of the look-ups.
        asked.push_back (u);
        return trv::EqSettings { 20000.0f - 19980.0f * u, 0.0f, 2.0f };
    };

    bank.process (block, 0.9f, settingsAt);
    // One look-up per chunk; the block value itself is reached in the next block.
    ASSERT_EQ (asked.size(), 2u);
    EXPECT_FLOAT_EQ (asked[0], 0.0f);
    // The ramp is read at the start of a chunk: the second starts at sample 8 of 9, so it gets 0.9
    // * 8 / 9 = 0.8, and the frequency below is 4016 Hz.
    EXPECT_FLOAT_EQ (asked[1], 0.9f * 8.0f / 9.0f);
    EXPECT_FLOAT_EQ (bank.getLastFrequency(), 20000.0f - 19980.0f * asked[1]);

    // Standing still with unchanged curves keeps the coefficients in use.
    asked.clear();
    // The filter still holds the design for 0.8, so this block has to redesign at 0.9 even though
    // the modulator no longer moves.
    bank.process (block, 0.9f, settingsAt);
    bank.process (block, 0.9f, settingsAt);
    // The first block catches up (a test and two chunks), the second needs only the test.
    EXPECT_EQ (asked.size(), 4u);
    EXPECT_FLOAT_EQ (bank.getLastFrequency(), 20000.0f - 19980.0f * 0.9f);
}

TEST (EqFilterBank, MovingBlockMatchesAFilterRedesignedEveryChunk)
{
    // Blocks longer than one run of designed chunks, one exactly a run, and
    // ones whose last chunk is short; two channels carrying different signals.
    const std::pair<trv::EqShape, int> cases[] = {
        { trv::EqShape::highShelf, 1001 }, { trv::EqShape::lowShelf, 512 }, { trv::EqShape::bandPass, 777 }, { trv::EqShape::highShelf, 9 },
    };
    // Frequency, gain and Q all change with the modulator, so a chunk designed at the wrong value
    // gives different samples.
    const auto settingsAt = [] (float u) { return trv::EqSettings { 200.0f + 10000.0f * u, -30.0f * u, 0.5f + u }; };
    constexpr double rate = 48000.0;
    // In chunks of eight, 1001 samples make 125 full chunks and one sample, 777 make 97 and one
    // sample, and 512 make exactly 64.
    for (const auto& [shape, blockSize] : cases)
    {
        trv::EqFilterBank bank (shape);
        bank.prepare (rate, blockSize, 2);
        // A filter of the library's own, given new coefficients before each
        // chunk and run over that chunk alone.
        std::array<juce::dsp::IIR::Filter<float>, 2> reference;
        // Uses the same design function the other tests check, so the exact comparison below
        // concerns the chunking, the ramp and the filter arithmetic.
        const auto design = [&] (float u) {
            const auto s = settingsAt (u);
            return juce::dsp::IIR::Coefficients<float>::Ptr (
                new juce::dsp::IIR::Coefficients<float> (trv::makeEqCoefficients (shape, rate, s.frequency, s.gain, s.q)));
        };
        for (auto& filter : reference)
            filter.coefficients = design (0.0f);

        // The block size is the seed, so the noise is the same in every run and a failure can be
        // repeated.
        juce::Random random (blockSize);
        // Follows the modulator value the bank remembers. It starts at 0 like a newly prepared
        // bank and must be moved on after each block.
        float from = 0.0f;
        for (const float to : { 0.3f, 0.9f, 0.1f })
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            juce::AudioBuffer<float> expected (buffer);

            trv::forEachModulatedChunk (blockSize, from, to, blockSize, [&] (int pos, int length, float u) {
                for (int ch = 0; ch < 2; ++ch)
                {
                    // Only the coefficients are replaced. The filter keeps its memory, so its
                    // ringing carries over from chunk to chunk and from block to block.
                    reference[(size_t) ch].coefficients = design (u);
                    float* samples = expected.getWritePointer (ch, pos);
                    // The block constructor wants an array of channel pointers, so the address of
                    // this one pointer serves as an array for a single channel.
                    juce::dsp::AudioBlock<float> chunk (&samples, 1, (size_t) length);
                    reference[(size_t) ch].process (juce::dsp::ProcessContextReplacing<float> (chunk));
                }
            });

            juce::dsp::AudioBlock<float> block (buffer);
            bank.process (block, to, settingsAt);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i))
                        << eqShapeName (shape) << ", block of " << blockSize << ", channel " << ch << ", sample " << i;

            // The displays show the settings of the block's last chunk.
            const auto last = settingsAt (from + (to - from) * (float) ((blockSize - 1) / 8 * 8) / (float) blockSize);
            // The integer division rounds down to the start of the last chunk: for 512 samples,
            // 511 / 8 * 8 = 504, so a ramp from 0 to 0.3 ends at 0.3 * 504 / 512, about 0.295.
            EXPECT_EQ (bank.getLastFrequency(), last.frequency);
            EXPECT_EQ (bank.getLastGain(), last.gain);
            EXPECT_EQ (bank.getLastQ(), last.q);
            from = to;
        }
    }
}

TEST (EqFilterBank, BypassClearsTheFilterMemory)
{
    trv::EqFilterBank bank (trv::EqShape::lowShelf);
    bank.prepare (44100.0, 64, 1);
    const auto settingsAt = [] (float) { return trv::EqSettings { 1000.0f, 12.0f, 0.7f }; };

    auto ringing = makeImpulse (64);
    juce::dsp::AudioBlock<float> block (ringing);
    bank.process (block, 0.0f, settingsAt);

    // The impulse has left the filter ringing, and without this call the tail would run on into
    // the next block.
    bank.bypass (0.0f);
    juce::AudioBuffer<float> silence (1, 64);
    silence.clear();
    juce::dsp::AudioBlock<float> silent (silence);
    bank.process (silent, 0.0f, settingsAt);
    // A cleared filter fed with zeros gives exact zeros, so no tolerance is needed and the
    // smallest remainder fails.
    EXPECT_EQ (silence.getMagnitude (0, 64), 0.0f);
}

TEST (EqFilterBank, MovingCoefficientsAllocateNothing)
{
    trv::EqFilterBank bank (trv::EqShape::highShelf);
    bank.prepare (44100.0, 256, 1);
    juce::AudioBuffer<float> buffer (1, 256);
    buffer.clear();
    juce::dsp::AudioBlock<float> block (buffer);
    const auto settingsAt = [] (float u) { return trv::EqSettings { 200.0f + 10000.0f * u, -30.0f * u, 0.5f + u }; };

    // Counting starts after the preparation and the buffer, whose allocations are allowed.
    testing_support::ScopedAllocationCounter counter;
    // Each block has a new target, so the modulator moves throughout and the coefficients keep
    // changing. Equal targets would let the bank keep its design and leave the costly path
    // untested.
    for (int i = 1; i <= 8; ++i)
        bank.process (block, (float) i / 8.0f, settingsAt);
    bank.bypass (0.0f);
    EXPECT_EQ (counter.count(), 0u);
}

TEST (EqFilterBank, PreparationDesignsTheSettingsInUseForTheNewRate)
{
    struct Case
    {
        trv::EqShape shape;
        trv::EqSettings settings;
        double fromRate, toRate;
    };
    // The default high shelf where its modulator is 0, and band-passes whose
    // frequency is held below half of the lower rate.
    const Case cases[] = {
        { trv::EqShape::highShelf, { 10010.0f, -24.8f, 2.125f }, 48000.0, 96000.0 },
        { trv::EqShape::highShelf, { 10010.0f, -24.8f, 2.125f }, 96000.0, 44100.0 },
        { trv::EqShape::lowShelf, { 1000.0f, 12.0f, 0.7f }, 44100.0, 192000.0 },
        { trv::EqShape::bandPass, { 20000.0f, 0.0f, 2.0f }, 48000.0, 32000.0 },
        { trv::EqShape::bandPass, { 20000.0f, 0.0f, 2.0f }, 32000.0, 48000.0 },
    };
    for (const auto& c : cases)
    {
        trv::EqFilterBank bank (c.shape);
        const auto settingsAt = [&c] (float) { return c.settings; };
        bank.prepare (c.fromRate, 512, 1);
        // The measured gain is thrown away. The run only puts a design for the old rate into use
        // before the rate changes.
        sineGain ([&] (auto& block) { bank.process (block, 0.0f, settingsAt); }, c.fromRate, 1000.0, 4096, 512);

        // The modulator and the curves stand still across the preparation.
        bank.prepare (c.toRate, 256, 1);
        // Coefficients left from the old rate would shift the whole response: going from 48 to 96
        // kHz would move the shelf from 10010 Hz to 20020 Hz.
        const auto design = trv::makeEqCoefficients (c.shape, c.toRate, c.settings.frequency, c.settings.gain, c.settings.q);
        // All three frequencies lie below 16 kHz, half of the lowest new rate, so each can be
        // measured in every case.
        for (double frequency : { 200.0, 5000.0, 15000.0 })
        {
            const auto measured = toDecibels (sineGain ([&] (auto& block) { bank.process (block, 0.0f, settingsAt); }, c.toRate, frequency));
            EXPECT_NEAR (measured, biquadGainDb (design, c.toRate, frequency), 0.1)
                << frequency << " Hz after " << c.fromRate << " -> " << c.toRate;
        }
    }
}
