/*
 * Checks that the effect chain run by the audio side stays in step with the ValueTree that
 * describes it. Tree edits made on the test thread wait in the renderer until runBlock() applies
 * them and then processes, so a typical test edits, runs a block and compares chain and tree
 * position by position. Loading and preparing show in the chain without a block, while bypass and
 * modulator changes need the message loop flushed instead. ProbeEffect records how it was
 * prepared, run and destroyed; two of its counters are static and so carry over from test to test.
 * The last test drives the renderer through a whole processor with real threads.
 */
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "FakeEffectEngine.h"
#include "MessageLoopSupport.h"
#include "core/TravulonProcessor.h"
#include "dsp/EffectRenderer.h"
#include "dsp/GainEffect.h"
#include "dsp/LfeEffect.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <random>
#include <thread>

using namespace trv;

namespace
{
// Records what the renderer does with it.
class ProbeEffect final : public ModulatedEffect
{
public:
    // The same text as the "Type" property of the trees that are expected to yield a probe.
    static constexpr const char* effectType = "Probe";

    ProbeEffect (EffectRenderer& owner, const juce::ValueTree& effectState, juce::UndoManager* um)
        : ModulatedEffect (owner, effectState, um)
    {
        // Ties the curve to this effect's own tree. The tests later look up a child named "Mix"
        // there and edit its points to steer the curve.
        curve.attachToEffect (state);
        ++alive;
    }

    // existsAndIsCurrentThread() is also false when no message manager exists, so a probe
    // destroyed after its end counts as off the thread too.
    ~ProbeEffect() override
    {
        --alive;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++destroyedOffMessageThread;
    }

    juce::String getName() const override { return "Probe"; }
    // Counting the calls lets a test tell an effect never prepared (0) from one prepared again for
    // a new block size (2).
    void prepare (const AudioSpec& spec) override
    {
        preparedBlockSize = spec.blockSize;
        ++prepareCount;
    }
    void reset() override {}
    void process (juce::dsp::AudioBlock<float>& block) override
    {
        // A running sum, so a value of exactly 64 shows that the probe took part in one default
        // block and no more.
        processedSamples += block.getNumSamples();
        // Passes the block's modulator value through the curve, as a real effect would. The fake
        // engine notes which sample and modulator were asked for on the way.
        lastCurveValue = curve.getCurveValue (getBlockModulatorValue (block.getNumSamples()));
    }
    size_t getNumModulations() const override { return 1; }
    MappingCurve& getModulation (size_t) override { return curve; }

    int preparedBlockSize = 0;
    int prepareCount = 0;
    size_t processedSamples = 0;
    // Lies outside the curve's range of 0 to 1, so a probe that has not processed yet cannot be
    // mistaken for one that read a value.
    double lastCurveValue = -1.0;
    // Without points the curve is constant at 0.5, the value expected again once the last point is
    // removed.
    MappingCurve curve { "Mix", { 0.0, 1.0 }, 0.5, "" };

    // Across all probes: how many exist, and how many were destroyed on a
    // thread other than the message thread.
    static inline std::atomic<int> alive { 0 };
    // Atomic because a destructor may run on one thread while the test reads on another. Nothing
    // resets the counter by itself, so a test that relies on it sets it to 0 first; the count of
    // living probes instead relies on earlier tests having destroyed theirs.
    static inline std::atomic<int> destroyedOffMessageThread { 0 };
};

// Collects log messages for as long as it lives. JUCE does not own the current logger, so the
// destructor must unset it or later messages would go to a dead object. It leaves no logger set
// and does not restore an earlier one.
struct LogCapture : juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { text << message << "\n"; }
    juce::String text;
};

// Mono in and 7.1.4 out at 48 kHz; the tests vary just the block size, which the probes record.
AudioSpec makeSpec (int blockSize)
{
    tsy::dsp::SpeakerLayout in, out;
    tsy::dsp::buildSpeakerLayout (in, juce::AudioChannelSet::mono());
    tsy::dsp::buildSpeakerLayout (out, juce::AudioChannelSet::create7point1point4());
    return AudioSpec (48000.0, blockSize, in, out);
}

// Modulator 2 is fixed here on purpose: a later test expects the engine to be asked for exactly
// that one. No mapping child is supplied, so a mapping found later was added when the effect was
// built.
juce::ValueTree effectTree (const juce::String& type)
{
    return juce::ValueTree ("Effect", { { "Type", type }, { "Modulator", 2 }, { "bypassed", false } });
}

// Children keep the order of the list, so an index in the list is also the expected chain
// position.
juce::ValueTree rendererTree (std::initializer_list<const char*> types)
{
    juce::ValueTree tree ("Renderer");
    for (auto* type : types)
        tree.appendChild (effectTree (type), nullptr);
    return tree;
}

class EffectRendererTest : public ::testing::Test
{
protected:
    EffectRendererTest()
    {
        // Types must be known before a tree is loaded, because a type that is not registered gets
        // a pass-through in its place.
        renderer.registerEffect<GainEffect<float>>();
        renderer.registerEffect<LfeEffect<float>>();
        renderer.registerEffect<ProbeEffect>();
        buffer.clear();
    }

    // Plays the audio callback on the calling thread: pending commands first, then the chain, so
    // an edit is heard in the very next block. numSamples may be 0 and must not exceed the
    // buffer's 512.
    void runBlock (int numSamples = 64)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        auto part = block.getSubBlock (0, (size_t) numSamples);
        renderer.applyPendingCommands();
        renderer.processChain (part);
    }

    // Chain positions are tree positions.
    void expectChainMatchesTree()
    {
        const auto& chain = renderer.getChain();
        const auto& tree = renderer.getTree();
        // Stops the loop from indexing past the end of a shorter chain. A failed ASSERT leaves
        // this helper alone; the calling test carries on.
        ASSERT_EQ ((int) chain.size(), tree.getNumChildren());
        // ValueTree equality means the same underlying node, not equal contents, so an effect
        // built from a copy of the child would fail here.
        for (int i = 0; i < tree.getNumChildren(); ++i)
            EXPECT_EQ (chain[(size_t) i]->getState(), tree.getChild (i)) << "position " << i;
    }

    // The cast throws std::bad_cast when another kind of effect sits at that position, and the
    // index is not checked. The reference must not be kept past the probe's removal from the
    // chain.
    ProbeEffect& probeAt (size_t index) { return dynamic_cast<ProbeEffect&> (*renderer.getChain()[index]); }

    // Declared before the renderer, which refers to it, so that it is built first and destroyed
    // last.
    FakeEffectEngine engine;
    // The renderer gets no undo manager of its own. Tests that need undo pass the fixture's
    // manager with the single edit or load.
    EffectRenderer renderer { engine, nullptr };
    juce::UndoManager undo;
    juce::AudioBuffer<float> buffer { 1, 512 };
};
} // namespace

TEST_F (EffectRendererTest, BuildsTheChainFromATreeAndKeepsUnknownKindsInPlace)
{
    // Must exist before the load, since the failure is logged while the chain is being built.
    LogCapture log;
    renderer.loadEffects (rendererTree ({ "Gain", "Nope", "LFE" }));
    auto tree = renderer.getTree();

    ASSERT_EQ (renderer.getChain().size(), 3u);
    EXPECT_EQ (renderer.getChain()[0]->getName(), "Gain");
    EXPECT_EQ (renderer.getChain()[2]->getName(), "LFE");
    expectChainMatchesTree();
    EXPECT_TRUE (log.text.contains ("Failed to create effect: Nope"));

    // Every known effect has its mapping in the tree now.
    const auto gainMapping = tree.getChild (0).getChildWithProperty ("name", "Gain");
    ASSERT_TRUE (gainMapping.hasProperty ("value"));
    EXPECT_EQ ((double) gainMapping.getProperty ("value"), 0.0);
    // Asked directly, an unknown type yields no effect at all; the pass-through appears when a
    // tree goes into the chain.
    EXPECT_EQ (renderer.createEffect (effectTree ("Nope")), nullptr);

    // The pass-through holds position 1: removing the LFE removes the LFE.
    tree.removeChild (2, nullptr);
    // The tree is now Gain, Nope, AlsoUnknown, Probe, so the probe is expected at position 3. If
    // unknown types took no place, it would land at 1.
    tree.appendChild (effectTree ("AlsoUnknown"), nullptr);
    tree.appendChild (effectTree ("Probe"), nullptr);
    runBlock();
    expectChainMatchesTree();
    EXPECT_EQ (renderer.getChain()[3]->getName(), "Probe");
}

TEST_F (EffectRendererTest, EveryTreeEditReachesTheChainInTheNextBlock)
{
    // Preparing before the load is what makes the loaded probe arrive prepared, with a count of 1.
    renderer.prepare (makeSpec (64));
    renderer.loadEffects (rendererTree ({ "Probe", "Gain", "LFE" }));
    auto tree = renderer.getTree();
    EXPECT_EQ (probeAt (0).prepareCount, 1);

    // Add: built and prepared off the audio thread, in the chain from the next block.
    tree.addChild (effectTree ("Probe"), 1, &undo);
    // The insert is still waiting, so the chain keeps its old size until a block runs.
    EXPECT_EQ (renderer.getChain().size(), 3u);
    runBlock();
    expectChainMatchesTree();
    EXPECT_EQ (probeAt (1).prepareCount, 1);
    // 64 samples mean that the new probe already processed in the block that inserted it.
    EXPECT_EQ (probeAt (1).processedSamples, 64u);

    // Move the first behind the last, then undo.
    const auto first = tree.getChild (0);
    tree.moveChild (0, 3, &undo);
    runBlock();
    expectChainMatchesTree();
    EXPECT_EQ (renderer.getChain()[3]->getState(), first);
    // No transaction was begun since the add, so this undoes the add together with the move: four
    // children become three again, with the first back at position 0.
    undo.undo();
    runBlock();
    expectChainMatchesTree();
    EXPECT_EQ (renderer.getChain()[0]->getState(), first);

    // Remove the second.
    tree.removeChild (1, &undo);
    // With the added probe undone, the second child was the gain; the probe and the LFE remain.
    runBlock();
    expectChainMatchesTree();

    // Mapping points: the running curve follows every point edit.
    auto mapping = tree.getChild (0).getChildWithProperty ("name", "Mix");
    ASSERT_TRUE (mapping.isValid());
    juce::ValueTree point ("point", { { "x", 0.0 }, { "y", 0.25 }, { "edge", false } });
    mapping.appendChild (point, &undo);
    // The point is in the tree already, but the running curve must not change before a block
    // applies it.
    EXPECT_TRUE (probeAt (0).curve.isConstant());
    runBlock();
    EXPECT_FALSE (probeAt (0).curve.isConstant());
    // One point at y = 0.25 makes the curve return 0.25 here, in place of its constant 0.5.
    EXPECT_DOUBLE_EQ (probeAt (0).lastCurveValue, 0.25);
    point.setProperty ("y", 0.75, &undo);
    runBlock();
    EXPECT_DOUBLE_EQ (probeAt (0).lastCurveValue, 0.75);
    mapping.removeChild (point, &undo);
    runBlock();
    EXPECT_TRUE (probeAt (0).curve.isConstant());
    EXPECT_DOUBLE_EQ (probeAt (0).lastCurveValue, 0.5);

    // Bypass and modulator reach the running effect through its atomics.
    tree.getChild (1).setProperty ("bypassed", true, &undo);
    tree.getChild (1).setProperty ("Modulator", 7, &undo);
    // These two properties need no block. They arrive through the message loop, so without the
    // flush the checks could read the old values.
    testing_support::flushMessages();
    EXPECT_TRUE (renderer.getChain()[1]->isBypassed());
    EXPECT_EQ (renderer.getChain()[1]->getModulator(), 7);
}

TEST_F (EffectRendererTest, EffectsAreNeverPreparedWithThePlaceholderAndPreparationCoversPendingOnes)
{
    renderer.loadEffects (rendererTree ({ "Probe" }));
    auto tree = renderer.getTree();
    EXPECT_EQ (probeAt (0).prepareCount, 0); // loaded before the first preparation

    tree.appendChild (effectTree ("Probe"), nullptr); // waits in the ring, unprepared
    renderer.prepare (makeSpec (512));
    expectChainMatchesTree();
    // Position 0 was loaded into the chain and position 1 was still waiting; the preparation must
    // reach both, once each.
    for (size_t i : { 0u, 1u })
    {
        EXPECT_EQ (probeAt (i).prepareCount, 1) << i;
        EXPECT_EQ (probeAt (i).preparedBlockSize, 512) << i;
    }

    // A later, larger block size reaches effects posted before it, too.
    tree.appendChild (effectTree ("Probe"), nullptr);
    renderer.prepare (makeSpec (1024));
    expectChainMatchesTree();
    EXPECT_EQ (probeAt (2).preparedBlockSize, 1024);
    // Once with 512 when it was appended and again with 1024, although no block ran in between.
    EXPECT_EQ (probeAt (2).prepareCount, 2);
}

TEST_F (EffectRendererTest, CommandsForAReplacedChainAreDropped)
{
    renderer.prepare (makeSpec (64));
    renderer.loadEffects (rendererTree ({ "Probe", "Gain" }));
    auto live = renderer.getTree();
    // Leaves an insert, a removal and a move pending, made for the chain Probe, Gain. Applied to
    // the new chain LFE, Probe they would give Gain, Probe, and the check for "LFE" at position 0
    // would fail.
    live.appendChild (effectTree ("Gain"), nullptr);
    live.removeChild (0, nullptr);
    live.moveChild (0, 1, nullptr);

    auto after = rendererTree ({ "LFE", "Probe" });
    renderer.loadEffects (after);
    runBlock();
    expectChainMatchesTree();
    EXPECT_EQ (renderer.getChain()[0]->getName(), "LFE");

    // The loaded tree was copied, not adopted: it is not followed.
    after.appendChild (effectTree ("Gain"), nullptr);
    runBlock();
    expectChainMatchesTree();
    EXPECT_EQ (renderer.getTree().getNumChildren(), 2);
}

TEST_F (EffectRendererTest, LoadsReplaceTheChainInTheOneLiveTreeAsOneUndoableStep)
{
    renderer.prepare (makeSpec (64));
    // A handle taken before any load, to show that later loads fill this same tree instead of
    // putting another in its place.
    auto live = renderer.getTree();
    struct Counter : juce::ValueTree::Listener
    {
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++changes; }
        void valueTreeRedirected (juce::ValueTree&) override { ++redirections; }
        int changes = 0, redirections = 0;
    } listener;
    // JUCE keeps listeners with this ValueTree object, so the removal at the end must go through
    // the same variable.
    live.addListener (&listener);

    renderer.loadEffects (rendererTree ({ "Probe", "LFE" }));
    runBlock();
    // A level other than 0 shows that the LFE effect has run, which gives the later check for 0
    // its meaning.
    EXPECT_FLOAT_EQ (engine.lfeGain.load(), 1.0e-4f);
    // Kept so that the undo can be shown to bring back this very node and not an equal copy.
    const auto firstProbe = live.getChild (0);

    // Starts a transaction of its own, so that one undo takes back the whole load.
    undo.beginNewTransaction ("Loading effect chain");
    renderer.loadEffects (rendererTree ({ "Gain", "Probe", "Gain" }), &undo);
    EXPECT_EQ (renderer.getTree(), live);
    EXPECT_EQ (live.getNumChildren(), 3);
    EXPECT_GT (listener.changes, 0); // listeners of the live tree hear the load
    EXPECT_EQ (listener.redirections, 0);
    runBlock();
    expectChainMatchesTree();
    EXPECT_EQ (engine.lfeGain.load(), 0.0f); // the replaced LFE handed its level back

    // Undo brings the previous effects back into the same tree and the chain.
    ASSERT_TRUE (undo.undo());
    runBlock();
    expectChainMatchesTree();
    ASSERT_EQ (live.getNumChildren(), 2);
    EXPECT_EQ (live.getChild (0), firstProbe);
    EXPECT_EQ (renderer.getChain()[1]->getName(), "LFE");
    ASSERT_TRUE (undo.redo());
    runBlock();
    expectChainMatchesTree();
    EXPECT_EQ (renderer.getChain()[0]->getName(), "Gain");
    // The listener is declared after the tree and so destroyed before it; it has to be
    // unregistered while both still exist.
    live.removeListener (&listener);
}

TEST_F (EffectRendererTest, AFullRingRebuildsTheChainFromTheTree)
{
    renderer.prepare (makeSpec (64));
    renderer.loadEffects (rendererTree ({ "Probe" }));
    auto tree = renderer.getTree();

    // No audio runs while the chain is edited far beyond the ring's 31 commands.
    for (int i = 0; i < 45; ++i)
        tree.appendChild (effectTree (i % 2 == 0 ? "Gain" : "Probe"), nullptr);
    // The 45 appends alone exceed the ring. With 46 children, this move takes the probe loaded
    // first to position 20, where the edits below find its mapping.
    tree.moveChild (0, 20, nullptr);
    auto mapping = tree.getChild (20).getChildWithProperty ("name", "Mix");
    // Another 82 edits, two per pass, with y rising from 0 to 1 at the same x.
    for (int i = 0; i <= 40; ++i)
        mapping.setProperty ("value", i, nullptr), mapping.appendChild ({ "point", { { "x", 0.5 }, { "y", i / 40.0 } } }, nullptr);

    runBlock();
    expectChainMatchesTree();
    EXPECT_EQ (probeAt (20).getState(), tree.getChild (20));
    EXPECT_FALSE (probeAt (20).curve.isConstant());
    // Effects that come in through the rebuild must be prepared as well, not just those that found
    // room in the ring.
    for (size_t i = 0; i < renderer.getChain().size(); ++i)
        if (auto* probe = dynamic_cast<ProbeEffect*> (renderer.getChain()[i].get()))
            EXPECT_GE (probe->prepareCount, 1) << i;
}

TEST_F (EffectRendererTest, ZeroSampleBlocksDoNothing)
{
    renderer.prepare (makeSpec (64));
    renderer.loadEffects (rendererTree ({ "Probe" }));
    runBlock (0);
    EXPECT_EQ (probeAt (0).processedSamples, 0u);
    // The index still reads 12345 because a block of 0 samples asked for no modulator value.
    EXPECT_EQ (engine.lastSampleIndex.load(), 12345u);

    // An effect asked for a 0-sample block's value reads sample 0, never n - 1 wrapped.
    probeAt (0).getBlockModulatorValue (0);
    EXPECT_EQ (engine.lastSampleIndex.load(), 0u);
    runBlock (64);
    // A block of 64 samples reads its last sample, index 63.
    EXPECT_EQ (engine.lastSampleIndex.load(), 63u);
    EXPECT_EQ (engine.lastModulator.load(), 2);
}

TEST_F (EffectRendererTest, RemovingTheLfeEffectSilencesTheLfeAtTheNextBlock)
{
    renderer.prepare (makeSpec (64));
    renderer.loadEffects (rendererTree ({ "LFE" }));
    auto tree = renderer.getTree();
    runBlock();
    EXPECT_FLOAT_EQ (engine.lfeGain.load(), 1.0e-4f);

    tree.removeChild (0, nullptr);
    runBlock(); // the effect itself lives on in its ring slot
    // The chain is empty in this block and the effect is not yet destroyed, so neither process()
    // nor a destructor wrote the 0; it comes from applying the removal.
    EXPECT_EQ (engine.lfeGain.load(), 0.0f);
}

TEST_F (EffectRendererTest, WhatTheAudioThreadLetGoIsDestroyedOnTheMessageSideWithoutFurtherEdits)
{
    renderer.prepare (makeSpec (64));
    renderer.loadEffects (rendererTree ({ "Probe", "Gain", "Probe", "Probe" }));
    auto tree = renderer.getTree();
    runBlock();
    tree.removeChild (0, nullptr);
    runBlock();
    EXPECT_EQ (ProbeEffect::alive, 3); // left in its ring slot by the audio thread

    // Commands not yet applied are the audio thread's: the effect of a pending
    // insert stays, and so does the one a pending removal names, in the chain.
    tree.removeChild (1, nullptr);
    tree.appendChild (effectTree ("Probe"), nullptr);
    renderer.destroyReleased();
    // Still 3, but not the same 3: the probe released earlier is gone, the appended one has
    // joined, and the one whose removal is pending still counts.
    EXPECT_EQ (ProbeEffect::alive, 3);
    runBlock();
    expectChainMatchesTree();
    EXPECT_EQ (probeAt (2).processedSamples, 64u);

    renderer.destroyReleased();
    // The block has applied the removal, so that probe may now go. The last loaded probe and the
    // appended one are left.
    EXPECT_EQ (ProbeEffect::alive, 2);

    // A preparation applies what is pending and destroys what that lets go of.
    tree.removeChild (1, nullptr);
    renderer.prepare (makeSpec (64));
    expectChainMatchesTree();
    EXPECT_EQ (ProbeEffect::alive, 1);
}

TEST_F (EffectRendererTest, AudioSideAllocatesNothing)
{
    renderer.prepare (makeSpec (64));
    renderer.loadEffects (rendererTree ({ "Gain", "LFE", "Probe" }));
    auto tree = renderer.getTree();
    // Gets the first block out of the way before counting begins.
    runBlock();

    tree.appendChild (effectTree ("Gain"), nullptr);
    tree.addChild (effectTree ("Probe"), 0, nullptr);
    tree.moveChild (0, 3, nullptr);
    tree.removeChild (1, nullptr);
    auto mapping = tree.getChild (0).getChildWithProperty ("name", "Gain");
    mapping.appendChild ({ "point", { { "x", 0.2 }, { "y", 0.4 } } }, nullptr);
    mapping.getChild (0).setProperty ("y", 0.6, nullptr);
    tree.getChild (2).setProperty ("bypassed", true, nullptr);
    // Delivers the bypass change outside the counted scope, so that message handling is not
    // charged to the audio side.
    testing_support::flushMessages();

    {
        // The first counted block applies the queued edits; the next two cover a short and an
        // empty block with nothing left to apply.
        testing_support::ScopedAllocationCounter counter;
        runBlock();
        runBlock (17);
        runBlock (0);
        EXPECT_EQ (counter.count(), 0u);
    }
    expectChainMatchesTree();
}

TEST_F (EffectRendererTest, ConcurrentEditsAndLoadsKeepTheChainInStep)
{
    renderer.prepare (makeSpec (64));
    renderer.loadEffects (rendererTree ({ "Gain", "Probe", "LFE" }));
    auto tree = renderer.getTree();

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        // The thread has its own buffer, as the fixture's is used by runBlock() on the test
        // thread.
        juce::AudioBuffer<float> audioBuffer (1, 64);
        while (! stop.load())
        {
            audioBuffer.clear();
            juce::dsp::AudioBlock<float> block (audioBuffer);
            renderer.applyPendingCommands();
            renderer.processChain (block);
        }
    });

    // A fixed seed gives the same edits on each run; just their timing against the audio thread
    // varies.
    std::mt19937 random (7);
    const char* types[] = { "Gain", "Probe", "LFE", "Unknown" };
    for (int step = 0; step < 400; ++step)
    {
        const int size = tree.getNumChildren();
        switch (random() % 6)
        {
            // Size + 1 possible positions, so that an insert can also land behind the last child.
            case 0: tree.addChild (effectTree (types[random() % 4]), (int) (random() % (unsigned) (size + 1)), nullptr); break;
            case 1: if (size > 0) tree.removeChild ((int) (random() % (unsigned) size), nullptr); break;
            case 2: if (size > 1) tree.moveChild ((int) (random() % (unsigned) size), (int) (random() % (unsigned) size), nullptr); break;
            case 3:
                // A child of an unknown type may have no mapping, so its first child can be
                // invalid and is checked before use.
                if (size > 0)
                    if (auto mapping = tree.getChild ((int) (random() % (unsigned) size)).getChild (0); mapping.isValid())
                        mapping.appendChild ({ "point", { { "x", 0.5 }, { "y", 0.5 } } }, nullptr);
                break;
            case 4:
                // Limits loads to steps divisible by 50, which makes at most 8 in 400 steps.
                if (step % 50 == 0)
                {
                    renderer.loadEffects (rendererTree ({ "Probe", "Gain" }));
                }
                break;
            default:
                renderer.destroyReleased();
                std::this_thread::yield();
                break;
        }
    }

    stop.store (true);
    // The chain belongs to the audio side while that thread runs. After the join the test thread
    // takes its place, applies what is still pending and may read the chain.
    audio.join();
    runBlock();
    expectChainMatchesTree();

    // Every probe that is not in the chain is destroyed, each exactly once.
    renderer.destroyReleased();
    const auto& chain = renderer.getChain();
    // More living probes than the chain holds would mean a leak, fewer a double destruction.
    EXPECT_EQ (ProbeEffect::alive, std::count_if (chain.begin(), chain.end(), [] (const auto& effect) {
                   return dynamic_cast<ProbeEffect*> (effect.get()) != nullptr;
               }));
}

TEST_F (EffectRendererTest, EffectBaseReadsItsTreeAndKeepsTheBaseBehaviour)
{
    // Without "Modulator" the modulator is 0, a value outside the list; without "bypassed" the effect runs.
    ProbeEffect bare (renderer, juce::ValueTree ("Effect", { { "Type", "Probe" } }), nullptr);
    // These probes are built directly and never enter the chain, so what is read here comes from
    // the constructor alone.
    EXPECT_EQ (bare.getModulator(), 0);
    EXPECT_FALSE (bare.isBypassed());

    ProbeEffect set (renderer, juce::ValueTree ("Effect", { { "Modulator", 9 }, { "bypassed", true } }), nullptr);
    EXPECT_EQ (set.getModulator(), 9);
    EXPECT_TRUE (set.isBypassed());

    EXPECT_EQ (bare.findModulation ("Mix"), &bare.curve);
    EXPECT_EQ (bare.findModulation ("Q"), nullptr);
    // The probe does not override this, so the base class answers with an empty function.
    EXPECT_FALSE (bare.getValueToStringFunc (0));
}

// As a host drives the processor: blocks on an audio thread, edits and the
// message loop on the message thread. Effects removed from the chain are
// destroyed there soon after, whether blocks go on or stop after the one that
// applied the removals, with no edit after them.
TEST (EffectRendererInProcessor, RemovedEffectsAreDestroyedOnTheMessageThreadWithoutFurtherEdits)
{
    constexpr int probes = 4;
    for (const bool blocksGoOn : { false, true })
    {
        SCOPED_TRACE (blocksGoOn ? "blocks go on" : "one block after the removals");
        // Static, so what earlier tests or the first pass left in it must not count here.
        ProbeEffect::destroyedOffMessageThread = 0;
        TravulonProcessor p;
        p.engine.renderer.registerEffect<ProbeEffect>();
        p.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> buffer (12, 256);
        juce::MidiBuffer midi;
        const auto processBlock = [&] {
            buffer.clear();
            p.processBlock (buffer, midi);
        };
        // Each call runs one block on a fresh thread and joins it, so such blocks cannot overlap
        // and do not run on the message thread.
        const auto blockOnAudioThread = [&] { std::thread (processBlock).join(); };

        // The processor's chain may already hold effects. The probes go to the end, so removing
        // the last child four times takes away exactly the probes.
        auto chain = p.engine.renderer.getTree();
        for (int i = 0; i < probes; ++i)
        {
            chain.appendChild (effectTree ("Probe"), nullptr);
            // A block after each append puts that probe into the chain before the next one is
            // added.
            blockOnAudioThread();
        }
        ASSERT_EQ (ProbeEffect::alive, probes);

        std::atomic<bool> stop { false };
        std::thread audio;
        if (blocksGoOn)
            audio = std::thread ([&] {
                while (! stop)
                    processBlock();
            });

        for (int i = 0; i < probes; ++i)
            chain.removeChild (chain.getNumChildren() - 1, nullptr);
        // This single block applies all four removals; after it, destruction has to come about
        // without further audio.
        if (! blocksGoOn)
            blockOnAudioThread();

        testing_support::dispatchUntil ([] { return ProbeEffect::alive == 0; });
        // Set after the wait, so that in the second pass blocks keep running for as long as the
        // probes are being destroyed.
        stop = true;
        // In the first pass the thread was never started and must not be joined. In the second it
        // has to end before the processor it uses is released.
        if (audio.joinable())
            audio.join();
        EXPECT_EQ (ProbeEffect::alive, 0);
        EXPECT_EQ (ProbeEffect::destroyedOffMessageThread, 0);
        p.releaseResources();
    }
}
