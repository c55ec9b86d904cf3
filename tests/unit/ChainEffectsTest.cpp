/*
 * Runs the audio effects one by one and as a loaded chain, against a fake engine whose modulator
 * value the tests set by hand. The fixture owns engine, scale parameter and renderer; a test
 * builds an effect on them, prepares it for a rate and block size, then passes mono blocks through
 * it in place. Results are read from the effect's getters, from the processed samples or by
 * comparing two effects fed the same noise. An effect has to be prepared before it processes, and
 * a reverb also has to settle first, since its impulse response arrives later than the call that
 * asks for it.
 */
#include <gtest/gtest.h>

#include "CapturingLogger.h"

#include <limits>
#include <thread>

#include "AllocationCounter.h"
#include "BinaryData.h"
#include "EffectSignals.h"
#include "EveryEffectKind.h"
#include "FakeEffectEngine.h"
#include "ReverbSettling.h"
#include "dsp/DelayEffect.h"
#include "dsp/FilterEffect.h"
#include "dsp/GainEffect.h"
#include "dsp/LfeEffect.h"
#include "dsp/ReverbEffect.h"
#include "dsp/ShelfEffect.h"

using namespace effect_signals;

namespace
{
// The input is always mono and the output stereo, so tests differ only in rate and block size. The
// two layouts are filled in place and then moved into the spec.
tsy::dsp::AudioSpec makeSpec (double sampleRate, int blockSize)
{
    tsy::dsp::SpeakerLayout in, out;
    tsy::dsp::buildSpeakerLayout (in, juce::AudioChannelSet::mono());
    tsy::dsp::buildSpeakerLayout (out, juce::AudioChannelSet::stereo());
    return { sampleRate, blockSize, std::move (in), std::move (out) };
}

// Collects the log lines written while it is JUCE's current logger.
// A renderer over a fake engine, with the "scale" parameter at its default.
struct ChainEffects : ::testing::Test
{
    // The order of these members matters: the renderer is built from the engine and the address of
    // the scale parameter, so it comes last and is destroyed first. Effects made in a test body
    // are locals and are gone before any of the three.
    FakeEffectEngine engine;
    juce::AudioParameterFloat scale { juce::ParameterID { "scale", 1 }, "Scale", { 1.0f, 1000.0f, 1.0f }, 100.0f };
    trv::EffectRenderer renderer { engine, &scale };

    // Hands back an effect that is already prepared. A ValueTree is a handle to shared data, so
    // passing it by value still lets a test change a property of its own tree afterwards and have
    // the running effect see it.
    template <typename Effect>
    std::unique_ptr<Effect> make (juce::ValueTree state, double sampleRate = 44100.0, int blockSize = 512)
    {
        auto effect = std::make_unique<Effect> (renderer, state, nullptr);
        effect->prepare (makeSpec (sampleRate, blockSize));
        return effect;
    }

    // The block only refers to the buffer's memory, and the output is discarded. Tests call this
    // to let an effect take up new parameter values, advance its ramps or pick up a loaded
    // response.
    void processSilence (trv::ModulatedEffect& effect, int numSamples = 512)
    {
        juce::AudioBuffer<float> buffer (1, numSamples);
        buffer.clear();
        juce::dsp::AudioBlock<float> block (buffer);
        effect.process (block);
    }
};

// Runs the buffer through the effect in blocks of the given size.
void processInBlocks (trv::ModulatedEffect& effect, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::dsp::AudioBlock<float> all (buffer);
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter than the others: 2400 samples in blocks of 512 give four
        // full blocks and one of 352. The effect must cope with fewer samples than it was prepared
        // for.
        auto block = all.getSubBlock ((size_t) start, (size_t) juce::jmin (blockSize, buffer.getNumSamples() - start));
        effect.process (block);
    }
}

// Values lie between -0.25 and 0.25. The same seed and length give the same samples, which is how
// two effects get identical input without sharing a buffer that processing overwrites.
juce::AudioBuffer<float> makeNoise (int numSamples, int seed)
{
    juce::AudioBuffer<float> buffer (1, numSamples);
    juce::Random random (seed);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, 0.5f * random.nextFloat() - 0.25f);
    return buffer;
}

// The position of a case in the list is the index of the text function it checks. The index after
// the last case must have no function, so a list that is too short fails as well. The ASSERT
// leaves only this helper, not the calling test.
void expectTexts (trv::ModulatedEffect& effect, std::initializer_list<std::pair<double, const char*>> cases)
{
    size_t index = 0;
    for (const auto& [value, text] : cases)
    {
        const auto toText = effect.getValueToStringFunc (index);
        ASSERT_TRUE ((bool) toText) << index;
        EXPECT_EQ (toText (value), text) << effect.getName() << " " << index;
        ++index;
    }
    EXPECT_FALSE ((bool) effect.getValueToStringFunc (index)) << effect.getName();
}
} // namespace

TEST_F (ChainEffects, DelayRunsTheTravelTimeOfItsMappingAtTheRoomScale)
{
    auto delay = make<trv::DelayEffect<float>> (juce::ValueTree ("Effect"));
    EXPECT_EQ (delay->getName(), "Delay");
    // The numbering of modulations is separate from that of the text functions: the travel time is
    // modulation 5 but its text is function 0.
    EXPECT_EQ (&delay->getModulation (5), delay->findModulation ("T"));
    EXPECT_EQ (delay->getValueToStringFunc (0) (0.5), "500 ms");

    // T = 2 room units at 100 m per unit: 2 * 100 / 343 s.
    auto impulse = makeImpulse (26112);
    // 26112 samples are 51 blocks of 512, the first whole number of blocks that reaches past the
    // expected peak; 50 blocks would end at 25600, before 25714.
    juce::dsp::AudioBlock<float> all (impulse);
    for (size_t start = 0; start < 26112; start += 512)
    {
        auto block = all.getSubBlock (start, 512);
        delay->process (block);
    }
    EXPECT_NEAR (delay->getDelayLine().getTargetDelay(), 25714.29, 0.01);
    // The delay is not a whole number of samples, so the peak may fall on a neighbouring one.
    EXPECT_NEAR (peakIndex (impulse), 25714, 1);

    // A larger room lengthens the delay along a ramp.
    scale = 200.0f;
    // Only one block is played, which catches the ramp on its way. The target jumps to 51428.58 at
    // once, while the current delay has done 512 of 4410 samples (0.1 s at 44.1 kHz), about 11.6
    // percent of the distance, and stands near 28700.
    processSilence (*delay);
    EXPECT_NEAR (delay->getDelayLine().getTargetDelay(), 2 * 25714.29, 0.02);
    EXPECT_NEAR (delay->getDelayLine().getCurrentDelay(), 25714.29 * (1.0 + 512.0 / 4410.0), 0.5);

    // A spec without output speakers leaves the effect as it was.
    delay->prepare (tsy::dsp::AudioSpec());
    EXPECT_DOUBLE_EQ (delay->getDelayLine().getSampleRate(), 44100.0);
}

TEST_F (ChainEffects, DefaultHighShelfAtModulatorZeroAndItsTexts)
{
    auto shelf = make<trv::ShelfEffect<float>> (trv::makeShelfEffectState (true));
    processSilence (*shelf);

    EXPECT_EQ (shelf->getName(), "High Shelf");
    // Halfway between 20 Hz and 20 kHz: (20 + 20000) / 2 = 10010.
    EXPECT_FLOAT_EQ (shelf->getFilters().getLastFrequency(), 10010.0f);
    EXPECT_NEAR (shelf->getFilters().getLastGain(), -24.8f, 1e-4f);
    EXPECT_FLOAT_EQ (shelf->getFilters().getLastQ(), 2.125f);
    EXPECT_EQ (shelf->getModulation (1).getName(), "Freq");
    EXPECT_EQ (shelf->getModulation (2).getName(), "Q");
    EXPECT_EQ (shelf->getModulation (7).getName(), "Gain");
    // The texts come in the order gain, frequency, Q, although the modulations above sit at 7, 1
    // and 2. The value -12.5 pins down the rounding: it must read -12, not -13.
    expectTexts (*shelf, { { -12.5, "-12 dB" }, { 14006.0, "14 kHz" }, { 2.34, "2.3" } });

    // The shape is read once, with a high shelf for anything unknown.
    auto state = juce::ValueTree ("Effect");
    state.setProperty ("eq", "bandpass", nullptr);
    // Each shape needs a newly made effect, because a change of "eq" on an existing one is not
    // what is tested here. The second effect has no "eq" property at all.
    EXPECT_EQ (make<trv::ShelfEffect<float>> (state)->getName(), "Band Pass");
    EXPECT_EQ (make<trv::ShelfEffect<float>> (juce::ValueTree ("Effect"))->getName(), "High Shelf");
}

TEST_F (ChainEffects, DefaultLowPassAtModulatorZeroAndItsTexts)
{
    auto filter = make<trv::FilterEffect<float>> (trv::makeFilterEffectState (0));
    // One sample is enough: cutoff and resonance are expected at their mapped values straight
    // away, with no ramp to wait for.
    processSilence (*filter, 1);

    EXPECT_EQ (filter->getName(), "Low Pass");
    EXPECT_FLOAT_EQ (filter->getFilter().getCutoffFrequency(), 10010.0f);
    EXPECT_FLOAT_EQ (filter->getFilter().getResonance(), 4.125f);
    // The filter calls its second modulation "Res", so a search for the shelf's name "Q" has to
    // give null.
    EXPECT_EQ (filter->findModulation ("Q"), nullptr);
    EXPECT_EQ (filter->getModulation (1).getName(), "Res");
    // Frequencies keep one decimal here, "14.0 kHz", where the shelf writes "14 kHz" for the same
    // value.
    expectTexts (*filter, { { 14006.0, "14.0 kHz" }, { 0.707, "0.7" } });
    EXPECT_EQ (make<trv::FilterEffect<float>> (juce::ValueTree ("Effect"))->getName(), "Band Pass");

    // At 32 kHz the top of the range is held below half the rate.
    engine.modulatorValue = 1.0f;
    // A tree without a "filter" property gives the band pass, as checked above. Its single point
    // at y = 0 asks for the top of the range, 20 kHz, which is beyond the 16 kHz that a rate of 32
    // kHz can carry. The expected limit is 0.45 * 32000 = 14400.
    auto fast = make<trv::FilterEffect<float>> (juce::ValueTree ("Effect"), 32000.0);
    auto& freq = fast->getModulation (0);
    freq.setPoints ({ { 0.0, 0.0, false } });
    processSilence (*fast);
    EXPECT_FLOAT_EQ (fast->getFilter().getCutoffFrequency(), 14400.0f);
}

TEST_F (ChainEffects, ReverbLoadsBuiltInsByExactNameAndRefusesUnusableFiles)
{
    renderer.addImpulseResponse ("Hall", BinaryData::HumanitiesCourtyardCalifornia_wav, BinaryData::HumanitiesCourtyardCalifornia_wavSize);
    renderer.addImpulseResponse ("Submarine", BinaryData::B39SubmarineEngineRoom_wav, BinaryData::B39SubmarineEngineRoom_wavSize);

    juce::ValueTree state ("Effect");
    auto reverb = make<trv::ReverbEffect<float>> (state, 44100.0, 256);
    EXPECT_EQ (reverb->getName(), "Reverb");
    // A reverb offers no text function, not even for index 0.
    EXPECT_FALSE ((bool) reverb->getValueToStringFunc (0));
    EXPECT_DOUBLE_EQ (reverb->getModulation (0).getMappedValue (0.0), 50.0);

    auto& convolution = reverb->getReverb();
    // Blocks are processed under the renderer's process lock while waiting, since the new response
    // only takes effect in a reverb that keeps running. Each call also passes the size of the
    // response being replaced, so the caller has to read that size before switching.
    const auto settle = [&] (int previousSize) {
        return testing_support::settleReverb (convolution, [&] {
            const juce::ScopedLock asTheChainRuns (renderer.getProcessLock());
            processSilence (*reverb, 256);
        }, previousSize);
    };
    ASSERT_TRUE (settle (1)); // no "impulse": "Hall"
    const auto hallSize = convolution.getCurrentImpulseSize();
    EXPECT_EQ (convolution.getLoadedImpulse(), "Hall");

    // Switching by the tree reaches the running effect.
    state.setProperty ("impulse", "Submarine", nullptr);
    ASSERT_TRUE (settle (hallSize));
    const auto submarineSize = convolution.getCurrentImpulseSize();
    // The two responses must differ in length, because the size is what later shows which of them
    // is in use.
    EXPECT_LT (submarineSize, hallSize);

    // Names of other case, relative or missing paths: a fault each, and the
    // response stays.
    testing_support::CapturingLogger log;
    // The logger was installed after both good loads, so only lines from the names below are
    // counted. Waiting after each name lets one request finish before the next is made.
    for (const char* name : { "hall", "impulses/room.wav", "/nonexistent/room.wav" })
    {
        state.setProperty ("impulse", name, nullptr);
        ASSERT_TRUE (testing_support::waitForLoader (convolution));
    }
    // Several blocks are played before the size is read, so that a response wrongly accepted would
    // have had the chance to replace the old one.
    for (int i = 0; i < 20; ++i)
        processSilence (*reverb, 256);
    EXPECT_EQ (convolution.getCurrentImpulseSize(), submarineSize);
    EXPECT_EQ (convolution.getLoadedImpulse(), "Submarine");
    ASSERT_EQ (log.lines.size(), 3);
    for (const auto& line : log.lines)
        EXPECT_TRUE (line.startsWith ("FAULT!|Impulse response")) << line;
}

TEST_F (ChainEffects, ReverbSwitchesImpulseWhileAudioRunsThread)
{
    renderer.addImpulseResponse ("Hall", BinaryData::HumanitiesCourtyardCalifornia_wav, BinaryData::HumanitiesCourtyardCalifornia_wavSize);
    renderer.addImpulseResponse ("Submarine", BinaryData::B39SubmarineEngineRoom_wav, BinaryData::B39SubmarineEngineRoom_wavSize);
    juce::ValueTree state ("Effect");
    state.setProperty ("impulse", "Submarine", nullptr);
    // The effect starts on "Submarine" so that the first switch, to "Hall", is a real change; a
    // ValueTree does not notify its listeners when a property is set to the value it already has.
    auto reverb = make<trv::ReverbEffect<float>> (state, 44100.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (1, 256);
        juce::Random random (3);
        while (running.load())
        {
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, random.nextFloat() - 0.5f);
            juce::dsp::AudioBlock<float> block (buffer);
            {
                const juce::ScopedLock chainLock (renderer.getProcessLock()); // as the chain runs
                reverb->process (block);
            }
            // A bad block only sets the flag and the loop goes on. Ending the loop here would
            // leave the other thread waiting forever for more blocks.
            if (! std::isfinite (buffer.getMagnitude (0, 256)))
                finite = false;
            ++blocks;
        }
    });

    // The message thread switches back and forth while blocks keep coming.
    for (int i = 0; i < 10; ++i)
    {
        state.setProperty ("impulse", i % 2 == 0 ? "Hall" : "Submarine", nullptr);
        const auto before = blocks.load();
        // Eight more blocks have to pass before the next switch, so the ten switches are spread
        // over at least 80 blocks instead of collapsing into one.
        while (blocks.load() < before + 8)
            std::this_thread::yield();
    }
    // The flag has to fall before the join, or the audio loop would never end. The join in turn
    // comes before the reverb and the atomics go out of scope, which the thread uses by reference.
    running = false;
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 80);
}

TEST_F (ChainEffects, DefaultChainMovesWithoutClicksOrAllocations)
{
    // The types have to be registered before loadEffects, which creates the preset's three effects
    // from their trees.
    renderer.registerEffect<trv::DelayEffect<float>>();
    renderer.registerEffect<trv::GainEffect<float>>();
    renderer.registerEffect<trv::ShelfEffect<float>>();

    const auto preset = juce::ValueTree::fromXml (juce::String::fromUTF8 (BinaryData::DefaultEffects_xml, BinaryData::DefaultEffects_xmlSize));
    const auto chain = preset.getChildWithName ("TRAVULON_CONFIG").getChildWithName ("Renderer").createCopy();
    ASSERT_EQ (chain.getNumChildren(), 3);
    renderer.loadEffects (chain);
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 256;
    renderer.prepare (makeSpec (sampleRate, blockSize));
    ASSERT_EQ (renderer.getChain().size(), 3u);

    // A half-scale 440 Hz sine while the source moves through the whole
    // modulator range and back every two seconds.
    constexpr int numBlocks = 4 * (int) sampleRate / blockSize;
    // Everything the loop needs is allocated before the counter starts, so a count above zero
    // comes from the chain. The first block is counted too. The phase and the previous sample
    // carry over from block to block, which makes a jump at a block boundary count as a step like
    // any other.
    juce::AudioBuffer<float> buffer (1, blockSize);
    double phase = 0.0;
    float previous = 0.0f, largestStep = 0.0f;
    testing_support::ScopedAllocationCounter counter;
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i, phase += juce::MathConstants<double>::twoPi * 440.0 / sampleRate)
            buffer.setSample (0, i, 0.5f * (float) std::sin (phase));
        engine.modulatorValue = 0.5f - 0.5f * (float) std::cos (juce::MathConstants<double>::pi * b * blockSize / sampleRate);

        juce::dsp::AudioBlock<float> block (buffer);
        renderer.applyPendingCommands();
        renderer.processChain (block);

        for (int i = 0; i < blockSize; ++i)
        {
            const auto sample = buffer.getSample (0, i);
            largestStep = std::max (largestStep, std::abs (sample - previous));
            previous = sample;
        }
    }
    EXPECT_EQ (counter.count(), 0u);
    // The sine alone steps by up to 0.5 * 2 pi * 440 / 44100 = 0.031 per sample.
    EXPECT_LT (largestStep, 0.035f);
    // The lower bound keeps a silent chain from passing as one without clicks.
    EXPECT_GT (largestStep, 0.001f);
}

TEST_F (ChainEffects, EveryKindPreparedAgainPlaysAsAFreshOne)
{
    testing_support::registerEveryKind (renderer);
    renderer.addImpulseResponse ("Submarine", BinaryData::B39SubmarineEngineRoom_wav, BinaryData::B39SubmarineEngineRoom_wavSize);
    scale = 10.0f; // the delay's 2 room units are 58 ms
    engine.modulatorValue = 0.7f; // the source stands still

    // A "Freq" curve at 0 maps to the top of the range, 20 kHz.
    const auto atTopFrequency = [] (juce::ValueTree effect) {
        effect.appendChild (juce::ValueTree ("mapping", { { "name", "Freq" } }, { juce::ValueTree ("point", { { "x", 0.0 }, { "y", 0.0 } }) }),
                            nullptr);
        return effect;
    };
    const juce::ValueTree kinds[] = {
        juce::ValueTree ("Effect", { { "Type", "Delay" } }),
        juce::ValueTree ("Effect", { { "Type", "Gain" } }),
        trv::makeShelfEffectState (true),
        atTopFrequency (juce::ValueTree ("Effect", { { "Type", "eq" }, { "eq", "bandpass" } })),
        atTopFrequency (juce::ValueTree ("Effect", { { "Type", "Filter" }, { "filter", "lowpass" } })),
        atTopFrequency (juce::ValueTree ("Effect", { { "Type", "Filter" }, { "filter", "bandpass" } })),
        juce::ValueTree ("Effect", { { "Type", "Reverb" }, { "impulse", "Submarine" } }),
        juce::ValueTree ("Effect", { { "Type", "LFE" } }),
    };

    struct Transition
    {
        double fromRate;
        int fromBlock;
        double toRate;
        int toBlock;
    };
    // The pairs go up and down in both rate and block size, from 4096 to 32 samples and up to 192
    // kHz, and include a block of 1000, which is not a power of two.
    const Transition transitions[] = {
        { 48000.0, 512, 32000.0, 4096 }, { 32000.0, 4096, 48000.0, 32 },  { 44100.0, 256, 96000.0, 1000 },
        { 96000.0, 64, 192000.0, 128 },  { 192000.0, 2048, 44100.0, 512 },
    };

    for (const auto& t : transitions)
        for (const auto& kind : kinds)
        {
            const auto name = kind["Type"].toString() + " " + kind["eq"].toString() + kind["filter"].toString() + " after "
                              + juce::String (t.fromRate) + "/" + juce::String (t.fromBlock) + " -> " + juce::String (t.toRate) + "/"
                              + juce::String (t.toBlock);
            // Each effect gets its own deep copy of the tree; plain copies would share one state
            // between both effects and the table.
            auto again = renderer.createEffect (kind.createCopy());
            again->prepare (makeSpec (t.fromRate, t.fromBlock));
            // 50 ms of noise is shorter than the 58 ms delay, so it is still inside the delay line
            // when the second prepare comes. Anything that prepare left behind would be heard in
            // the comparison.
            auto before = makeNoise ((int) (0.05 * t.fromRate), 1);
            processInBlocks (*again, before, t.fromBlock);

            again->prepare (makeSpec (t.toRate, t.toBlock));
            auto fresh = renderer.createEffect (kind.createCopy());
            fresh->prepare (makeSpec (t.toRate, t.toBlock));

            // Silence while a fresh reverb's response arrives and the ramps of
            // both settle.
            for (auto* effect : { again.get(), fresh.get() })
            {
                if (auto* reverb = dynamic_cast<trv::ReverbEffect<float>*> (effect))
                    ASSERT_TRUE (testing_support::settleReverb (reverb->getReverb(), [&] {
                        const juce::ScopedLock asTheChainRuns (renderer.getProcessLock());
                        processSilence (*effect, t.toBlock);
                    }));
                juce::AudioBuffer<float> silence (1, (int) (0.1 * t.toRate));
                silence.clear();
                processInBlocks (*effect, silence, t.toBlock);
            }

            // The same seed gives both effects the same 100 ms of input. That is longer than the
            // delay's 58 ms, so its output also holds sound. At 32 kHz these are 3200 samples,
            // less than the block size of 4096, so they go through as one short block.
            auto expected = makeNoise ((int) (0.1 * t.toRate), 2);
            auto played = makeNoise ((int) (0.1 * t.toRate), 2);
            processInBlocks (*fresh, expected, t.toBlock);
            processInBlocks (*again, played, t.toBlock);

            float largestDifference = 0.0f;
            for (int i = 0; i < played.getNumSamples(); ++i)
            {
                // This has to be checked apart from the maximum: a comparison with NaN is false,
                // so std::max would keep its old value and hide the bad sample.
                ASSERT_TRUE (std::isfinite (played.getSample (0, i))) << name << ", sample " << i;
                largestDifference = std::max (largestDifference, std::abs (played.getSample (0, i) - expected.getSample (0, i)));
            }
            EXPECT_LT (largestDifference, 1.0e-5f) << name;
            // Two silent outputs would match perfectly, so the fresh effect must also be shown to
            // play something.
            EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f) << name;
        }
}

TEST_F (ChainEffects, EveryKindForgetsWhatItHeardOnReset)
{
    // An effect that took in a sample that is not finite and is then reset
    // plays as one that heard only silence: nothing of what came before, the
    // bad sample included, is left in its delay line, filter or convolution.
    testing_support::registerEveryKind (renderer);
    renderer.addImpulseResponse ("Submarine", BinaryData::B39SubmarineEngineRoom_wav, BinaryData::B39SubmarineEngineRoom_wavSize);
    scale = 10.0f; // the delay's 2 room units are 58 ms
    engine.modulatorValue = 0.7f;

    const juce::ValueTree kinds[] = {
        juce::ValueTree ("Effect", { { "Type", "Delay" } }),
        juce::ValueTree ("Effect", { { "Type", "Gain" } }),
        trv::makeShelfEffectState (true),
        juce::ValueTree ("Effect", { { "Type", "eq" }, { "eq", "bandpass" } }),
        juce::ValueTree ("Effect", { { "Type", "Filter" }, { "filter", "lowpass" } }),
        juce::ValueTree ("Effect", { { "Type", "Reverb" }, { "impulse", "Submarine" } }),
        juce::ValueTree ("Effect", { { "Type", "LFE" } }),
    };
    for (const auto& kind : kinds)
        for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            const auto name = kind["Type"].toString() + " " + kind["eq"].toString() + kind["filter"].toString() + " after " + juce::String (bad);
            auto heard = renderer.createEffect (kind.createCopy());
            auto quiet = renderer.createEffect (kind.createCopy());
            for (auto* effect : { heard.get(), quiet.get() })
            {
                effect->prepare (makeSpec (48000.0, 256));
                // Silence while a reverb's response arrives and the ramps settle.
                if (auto* reverb = dynamic_cast<trv::ReverbEffect<float>*> (effect))
                    ASSERT_TRUE (testing_support::settleReverb (reverb->getReverb(), [&] { processSilence (*effect, 256); }))
                        << name;
                // 9600 samples are 0.2 s at 48 kHz. Both effects go through the same preparation,
                // so that what "heard" takes in next is the only difference between them.
                juce::AudioBuffer<float> silence (1, 9600);
                silence.clear();
                processInBlocks (*effect, silence, 256);
            }

            auto before = makeNoise (4800, 1);
            // The bad sample sits in the last block, 100 samples from the end. With a delay of
            // about 2799 samples at 48 kHz it has not yet left the line when reset is called, and
            // in a recursive filter a NaN would stay in the state for good.
            before.setSample (0, 4700, bad);
            processInBlocks (*heard, before, 256);
            heard->reset();

            // No settling follows the reset: the very next block must already match the effect
            // that heard only silence.
            auto expected = makeNoise (4800, 2);
            auto played = makeNoise (4800, 2);
            processInBlocks (*quiet, expected, 256);
            processInBlocks (*heard, played, 256);
            // Samples that are not finite are turned into infinity before the maximum is taken,
            // because std::max would pass over a NaN and the test would succeed.
            float largestDifference = 0.0f; // infinite where a sample is not finite
            for (int i = 0; i < played.getNumSamples(); ++i)
                largestDifference = std::max (largestDifference, std::isfinite (played.getSample (0, i))
                                                                     ? std::abs (played.getSample (0, i) - expected.getSample (0, i))
                                                                     : std::numeric_limits<float>::infinity());
            EXPECT_LT (largestDifference, 1.0e-5f) << name;
        }
}
