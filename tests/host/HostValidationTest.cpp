// The plug-in as a host sees it: its description, parameters, layouts, state
// and audio under the conditions hosts create.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostPlugin.h"

#include <cmath>

using host_testing::loadPlugin;

namespace
{
// The hosted list can be longer than this, so the tests check its size with at least and index
// only the first 13 entries; the plug-in's own parameters must therefore stay at the front of the
// list.
constexpr int ownParameters = 13;
// Output magnitudes above this are silenced by the plug-in's block guard.
constexpr float blockGuard = 1.0f;

// Runs blocks of a tone (or silence) through a prepared plug-in and checks
// every output sample.
struct AudioRun
{
    // Held by reference, so the instance must outlive the run.
    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    // Carries on from block to block, so the tone has no jump at a block boundary even when the
    // sizes vary.
    double phase = 0.0;
    // Covers the latest block only, as each call resets it; a test that needs the peak over
    // several blocks has to collect it itself.
    float peak = 0.0f;

    // The channel count is fixed here from the layout the plug-in has at this moment, so a run
    // must be made after the layout is set. Processing is in place, hence the larger of the input
    // and output counts, and at least one channel for the tone.
    AudioRun (juce::AudioPluginInstance& p, int maxBlock)
        : plugin (p),
          buffer (juce::jmax (1, juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels())), juce::jmax (1, maxBlock))
    {
    }

    // False (with a test failure) when a sample is not finite or above the guard.
    bool block (int n, float level = 0.3f)
    {
        // The last argument keeps the existing allocation when the block fits into it, so sizes
        // from 0 up to the constructor's maximum reuse the same memory. The old contents are not
        // kept, which is why the buffer is cleared next.
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        // The tone goes into channel 0 only; a second input channel stays silent. A block of 0
        // samples skips this loop and the check below, and returns true with a peak of 0.
        for (int i = 0; i < n; ++i, phase += 0.0571)
            buffer.setSample (0, i, level * (float) std::sin (phase));
        plugin.processBlock (buffer, midi);

        peak = 0.0f;
        // With stereo in and mono out the buffer has a channel that is no output, so the loop
        // stops at the output count rather than at the buffer's.
        for (int ch = 0; ch < plugin.getTotalNumOutputChannels(); ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float s = buffer.getSample (ch, i);
                // The test for finite values has to be there as well: a NaN compares false with
                // any limit and would pass the guard check alone.
                if (! std::isfinite (s) || std::abs (s) > blockGuard)
                {
                    ADD_FAILURE() << "sample " << s << " at channel " << ch << ", index " << i << " of a block of " << n;
                    return false;
                }
                peak = juce::jmax (peak, std::abs (s));
            }
        return true;
    }
};

// The bytes are compared whole by the state tests, so two saves count as equal only when nothing
// in them differs.
juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock data;
    plugin.getStateInformation (data);
    return data;
}

// Loads and prepares with the same rate and block size. The result is null when loading fails, so
// callers assert on it before use.
std::unique_ptr<juce::AudioPluginInstance> prepared (double rate, int block)
{
    juce::PluginDescription description;
    auto plugin = loadPlugin (description, rate, block);
    if (plugin != nullptr)
        plugin->prepareToPlay (rate, block);
    return plugin;
}
} // namespace

TEST (HostDescription, NameVendorAndCategories)
{
    juce::PluginDescription description;
    auto plugin = loadPlugin (description);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (description.name, "Travulon");
    EXPECT_EQ (description.manufacturerName, "Brenlow");
    EXPECT_FALSE (description.isInstrument);
    // The host reports the categories as one string, so each is looked for within it.
    for (const char* category : { "Fx", "Spatial", "Modulation" })
        EXPECT_TRUE (description.category.contains (category)) << description.category;
}

TEST (HostParameters, NamesIdsDefaultsAndTextsThroughTheHost)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    // Both instances are alive at once, so that the IDs of one can be compared with those of the
    // other.
    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);

    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), ownParameters);
    juce::StringArray ids;
    for (int i = 0; i < ownParameters; ++i)
    {
        // The ID is read through JUCE's hosted parameter class, which the list does not expose by
        // its static type.
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (p, nullptr) << i;
        const auto name = p->getName (64);
        SCOPED_TRACE (name.toStdString());

        // IDs are what automation is stored under: distinct and the same in every instance.
        ids.addIfNotAlreadyThere (p->getParameterID());
        auto* other = dynamic_cast<juce::HostedAudioProcessorParameter*> (second->getParameters()[i]);
        ASSERT_NE (other, nullptr);
        EXPECT_EQ (other->getParameterID(), p->getParameterID());

        EXPECT_TRUE (p->isAutomatable());
        EXPECT_GE (p->getDefaultValue(), 0.0f);
        EXPECT_LE (p->getDefaultValue(), 1.0f);
        EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1e-6f) << "a new instance starts at its defaults";

        // Texts at both ends and at the default, and back from text.
        for (float v : { 0.0f, p->getDefaultValue(), 1.0f })
        {
            const auto text = p->getText (v, 64);
            EXPECT_TRUE (text.isNotEmpty()) << v;
            const auto back = p->getValueForText (text);
            const auto steps = p->getNumSteps();
            // A stepped parameter may come back half a step off: with 3 steps that is 0.5 / 2 =
            // 0.25. One with a single step or with 1000 and more gets 0.02 instead, which leaves
            // room for the rounding in its text and avoids a division by zero.
            const float tolerance = steps > 1 && steps < 1000 ? 0.5f / (float) (steps - 1) : 0.02f;
            EXPECT_NEAR (back, v, tolerance) << "text \"" << text << "\" of " << v;
        }
    }
    // Repeated IDs were dropped while collecting, so the count reaches 13 only if all of them
    // differ.
    EXPECT_EQ (ids.size(), ownParameters);
}

TEST (HostParameters, EachAutomatedFromZeroToOneWhileProcessing)
{
    auto plugin = prepared (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    AudioRun run (*plugin, 256);

    const auto& params = plugin->getParameters();
    for (int i = 0; i < ownParameters; ++i)
    {
        auto* p = params[i];
        SCOPED_TRACE (p->getName (64).toStdString());
        // Both ends are included: 21 values from 0 to 1 in steps of 0.05, each held for one block.
        for (int step = 0; step <= 20; ++step)
        {
            p->setValueNotifyingHost ((float) step / 20.0f);
            ASSERT_TRUE (run.block (256));
        }
        // Read after the last block, so it also shows that processing left the host's value in
        // place.
        EXPECT_NEAR (p->getValue(), 1.0f, 1e-3f);
        // Back to the default before the next one, so each parameter is swept with the others at
        // their defaults.
        p->setValueNotifyingHost (p->getDefaultValue());
    }
}

TEST (HostLayouts, DefaultEveryAcceptedOutputAndARejectedOne)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 1);
    EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::create7point1point4());

    using S = juce::AudioChannelSet;
    const S accepted[] = { S::mono(), S::stereo(), S::createLCR(), S::createLCRS(), S::create5point0(), S::create5point0point2(),
                           S::create5point0point4(), S::create5point1(), S::create5point1point2(), S::create5point1point4(),
                           S::create6point0(), S::create6point0Music(), S::create6point1(), S::create6point1Music(),
                           S::create7point0(), S::create7point0SDDS(), S::create7point0point2(), S::create7point0point4(),
                           S::create7point0point6(), S::create7point1SDDS(), S::create7point1point2(), S::create7point1point4(),
                           S::create7point1point6(), S::create9point0point4(), S::create9point0point4ITU(), S::create9point0point6(),
                           S::create9point0point6ITU(), S::create9point1point4(), S::create9point1point4ITU(), S::create9point1point6(),
                           S::create9point1point6ITU() };
    // One instance goes through all the pairs, so each layout is also reached by a switch from the
    // one before. The release at the end of a pass matters for this: the next layout is set while
    // the plug-in is not prepared.
    for (const auto& in : { S::mono(), S::stereo() })
        for (const auto& out : accepted)
        {
            SCOPED_TRACE ((in.getDescription() + " in, " + out.getDescription() + " out").toStdString());
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in);
            layout.outputBuses.add (out);
            ASSERT_TRUE (plugin->setBusesLayout (layout));
            EXPECT_EQ (plugin->getMainBusNumOutputChannels(), out.size());

            plugin->prepareToPlay (48000.0, 128);
            AudioRun run (*plugin, 128);
            float peak = 0.0f;
            for (int b = 0; b < 8; ++b)
            {
                ASSERT_TRUE (run.block (128));
                // Collected over the eight blocks, so a single silent block does not fail the
                // check below.
                peak = juce::jmax (peak, run.peak);
            }
            EXPECT_GT (peak, 0.0f) << "the tone reaches the outputs";
            plugin->releaseResources();
        }

    juce::AudioProcessor::BusesLayout rejected;
    rejected.inputBuses.add (S::mono());
    rejected.outputBuses.add (S::quadraphonic());
    // This only asks about the layout; the instance keeps the last one it accepted.
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (rejected));
}

TEST (HostState, RestoredIntoASecondInstanceSavesTheSameBytes)
{
    // Normalised values that land between the float values of the skewed
    // ranges, so that a restore through the normalised value would move them.
    for (const float offset : { 0.15f, 0.0371f, 0.39f })
    {
        SCOPED_TRACE (offset);
        auto first = loadPlugin();
        auto second = loadPlugin();
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);

        const auto& params = first->getParameters();
        // Spreads the parameters over the range and wraps at 1: with the offset 0.39, index 0 gets
        // 0.39 and index 12 gets 0.39 + 0.7356 = 1.1256, which becomes 0.1256.
        for (int i = 0; i < ownParameters; ++i)
            params[i]->setValueNotifyingHost (std::fmod (offset + 0.0613f * (float) i, 1.0f));

        const auto saved = saveState (*first);
        // Without this, two empty states would compare equal below and the test would prove
        // nothing.
        ASSERT_GT (saved.getSize(), 0u);
        second->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (saveState (*second) == saved);
        // Texts, since choices snap the values that the host set.
        for (int i = 0; i < ownParameters; ++i)
            EXPECT_EQ (second->getParameters()[i]->getCurrentValueAsText(), params[i]->getCurrentValueAsText()) << params[i]->getName (64);
    }
}

TEST (HostState, GarbageAndTruncatedStateLeaveAWorkingPlugin)
{
    auto source = loadPlugin();
    ASSERT_NE (source, nullptr);
    const auto good = saveState (*source);

    // The fixed seed gives the same garbage in every run.
    juce::Random random (12);
    juce::MemoryBlock garbage (4096);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
    };
    // The truncated cases are cut from a state the plug-in saved itself, so they begin as a valid
    // one does and break off later.
    const Case cases[] = {
        { "garbage", garbage },
        { "first half", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "all but the last byte", juce::MemoryBlock (good.getData(), good.getSize() - 1) },
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "empty", juce::MemoryBlock() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh instance for each case, so no case inherits what an earlier one left behind. It
        // is prepared before the restore, as in a host that loads a state into a running plug-in.
        auto plugin = prepared (48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->setStateInformation (c.data.getData(), (int) c.data.getSize());

        AudioRun run (*plugin, 512);
        for (int b = 0; b < 10; ++b)
            ASSERT_TRUE (run.block (512));
        for (auto* p : plugin->getParameters())
        {
            EXPECT_GE (p->getValue(), 0.0f);
            EXPECT_LE (p->getValue(), 1.0f);
        }
        // It still takes a good state afterwards.
        plugin->setStateInformation (good.getData(), (int) good.getSize());
        // An exact match means that neither the damaged state nor the blocks since have left a
        // trace in what is saved.
        EXPECT_EQ (saveState (*plugin), good);
    }
}

TEST (HostAudio, EveryRateWithFixedAndVaryingBlockSizes)
{
    // A host never sends more samples than it prepared for, but anything from
    // none up to that, changing between calls.
    juce::Random random (7);
    // The first loop below runs at most 1000 blocks: at 48000 Hz, size 512 gives 24000 / 512 + 1 =
    // 47 blocks, while size 1 would give 24001 and is cut to 1000.
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (int size : { 1, 7, 64, 512, 4096 })
        {
            SCOPED_TRACE ("rate " + std::to_string (rate) + ", block " + std::to_string (size));
            auto plugin = prepared (rate, size);
            ASSERT_NE (plugin, nullptr);
            AudioRun run (*plugin, size);
            // Half a second in blocks of the prepared size, then blocks of 0 and
            // of random sizes.
            for (int b = 0; b < juce::jmin ((int) rate / 2 / size + 1, 1000); ++b)
                ASSERT_TRUE (run.block (size));
            // Blocks 0, 8, 16, 24 and 32 are empty; the others draw a size from 0 to the prepared
            // one, as the upper bound of nextInt is exclusive.
            for (int b = 0; b < 40; ++b)
                ASSERT_TRUE (run.block (b % 8 == 0 ? 0 : random.nextInt (size + 1)));
        }
}

TEST (HostAudio, SilenceInGivesSilenceOutAfterTheTail)
{
    constexpr double rate = 48000.0;
    constexpr int size = 512;
    auto plugin = prepared (rate, size);
    ASSERT_NE (plugin, nullptr);
    AudioRun run (*plugin, size);

    for (int b = 0; b < 100; ++b)
        ASSERT_TRUE (run.block (size));
    // The tone must be heard first, or the silence checked later would mean nothing.
    EXPECT_GT (run.peak, 0.0f);

    // Rounded up to whole blocks, with one to spare: a tail of 1 s is 93.75 blocks, so 94 + 1 = 95
    // are run before silence is demanded.
    const int tailBlocks = (int) std::ceil (plugin->getTailLengthSeconds() * rate / size) + 1;
    for (int b = 0; b < tailBlocks; ++b)
        ASSERT_TRUE (run.block (size, 0.0f));
    for (int b = 0; b < 10; ++b)
    {
        ASSERT_TRUE (run.block (size, 0.0f));
        EXPECT_LT (run.peak, 1e-6f) << b;
    }
}

TEST (HostAudio, RandomParameterFuzzing)
{
    constexpr double rate = 48000.0;
    auto plugin = prepared (rate, 512);
    ASSERT_NE (plugin, nullptr);
    AudioRun run (*plugin, 512);
    // One seeded generator draws the parameters, values, block sizes and levels, so a failure
    // repeats at the same sample count. An extra draw anywhere shifts all that follow.
    juce::Random random (2024);

    const auto& params = plugin->getParameters();
    int samples = 0;
    // Five seconds of audio, 240000 samples, counted in samples because the blocks differ in size.
    while (samples < (int) rate * 5)
    {
        // Counts down to 0 inclusive, so each block is preceded by one to four changes, possibly
        // of the same parameter twice.
        for (int k = random.nextInt (4); k >= 0; --k)
            params[random.nextInt (ownParameters)]->setValueNotifyingHost (random.nextFloat());
        const int n = 1 + random.nextInt (512);
        ASSERT_TRUE (run.block (n, random.nextFloat())) << "after " << samples << " samples";
        samples += n;
    }
}

TEST (HostEditor, ShownInAWindowAndClosedRepeatedly)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    auto plugin = prepared (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    AudioRun run (*plugin, 512);
    for (int round = 0; round < 3; ++round)
    {
        // The host's window embeds the plug-in's own window, sized as the plug-in asks.
        juce::DocumentWindow window ("Host", juce::Colours::black, 0);
        auto* editor = plugin->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);
        // The window takes ownership of the editor and fits itself to the editor's size. If an
        // assertion leaves the round early, the window's destructor deletes the editor while the
        // plug-in still exists.
        window.setContentOwned (editor, true);
        window.setVisible (true);
        for (int b = 0; b < 10; ++b)
        {
            // Messages and audio blocks take turns on this thread, so the editor is painted and
            // updated while the plug-in plays.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            ASSERT_TRUE (run.block (512));
        }
        EXPECT_TRUE (editor->isShowing());
        EXPECT_EQ (editor->getWidth(), 1600);
        EXPECT_EQ (editor->getHeight(), 1000);

        // Deletes the owned editor, so the next round creates a new one instead of getting this
        // one back.
        window.clearContentComponent();
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
        // Lets messages still queued when the editor went be delivered without it, before audio
        // runs again.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        ASSERT_TRUE (run.block (512));
    }
}
