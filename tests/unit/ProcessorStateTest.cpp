/*
 * Saves processors to memory blocks, restores them into others and compares what comes back,
 * reading a saved block as a tree of parameter values plus a config child with the effect chain,
 * the path and the editor size. The first tests do this on one thread. The later ones restore or
 * save on a host thread while the test body plays the message thread, and need the message queue
 * flushed before they check what a restore handed over. Several expectations rest on the defaults
 * the first test pins down: three effects, five path points and a 1600 by 1000 editor.
 */
#include <gtest/gtest.h>

#include "MessageLoopSupport.h"
#include "core/TravulonProcessor.h"
#include "editor/TravulonEditor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace
{
juce::MemoryBlock saveState (trv::TravulonProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// A block that holds no readable XML gives an invalid tree rather than a failure here. Lookups in
// such a tree yield empty values and zero children, so the caller's expectations fail instead of
// crashing.
juce::ValueTree stateTree (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// The inverse of stateTree, for handing over edited or foreign documents. The tree must be valid,
// since the XML made from it is dereferenced unchecked.
juce::MemoryBlock blockOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}
} // namespace

TEST (ProcessorState, FreshSaveHoldsDefaultsDefaultChainAndClosedPath)
{
    trv::TravulonProcessor p;
    const auto tree = stateTree (saveState (p));

    ASSERT_TRUE (tree.hasType ("TRAVULON_PARAMS"));
    int params = 0;
    for (const auto& child : tree)
        if (child.hasType ("PARAM"))
        {
            ++params;
            auto* parameter = p.parameters.getParameter (child["id"].toString());
            ASSERT_NE (parameter, nullptr);
            // The tree holds plain values while getDefaultValue is normalised to 0 to 1, so the
            // default is converted before the two are compared.
            EXPECT_NEAR ((float) child["value"], parameter->convertFrom0to1 (parameter->getDefaultValue()), 1e-4f);
        }
    // The loop above would pass on a tree without parameters; the count rules that out.
    EXPECT_EQ (params, 13);

    const auto config = tree.getChildWithName ("TRAVULON_CONFIG");
    // Compared as text because the tree has been through XML, which turns properties into strings.
    EXPECT_EQ (config["last_width"].toString(), "1600");
    EXPECT_EQ (config["last_height"].toString(), "1000");
    ASSERT_EQ (config.getNumChildren(), 2);

    const auto chain = config.getChild (0);
    ASSERT_TRUE (chain.hasType ("Renderer"));
    ASSERT_EQ (chain.getNumChildren(), 3);
    EXPECT_EQ (chain.getChild (0)["Type"].toString(), "Delay");
    EXPECT_EQ (chain.getChild (1)["Type"].toString(), "Gain");
    EXPECT_EQ (chain.getChild (2)["Type"].toString(), "eq");

    const auto path = config.getChild (1);
    ASSERT_TRUE (path.hasType ("path"));
    EXPECT_TRUE ((bool) path["close"]);
    EXPECT_EQ (path.getNumChildren(), 5);

    // Saving must not alter what is saved: two saves in a row are equal byte for byte. The restore
    // test below compares whole blocks on the same ground.
    EXPECT_EQ (saveState (p), saveState (p));
}

TEST (ProcessorState, RestoreReplacesChainPathAndEditorSize)
{
    trv::TravulonProcessor source;
    // A ValueTree is a handle to shared data, so removing a child here edits the source's own
    // chain, from three effects to two; the path below likewise goes from five points to four.
    auto chain = source.engine.renderer.getTree();
    chain.removeChild (1, nullptr);
    auto path = source.engine.pathScene.getPathTree();
    path.removeChild (0, nullptr);
    source.lastWidth = 2000;
    source.lastHeight = 1200;
    auto* scale = source.parameters.getParameter ("scale");
    scale->setValueNotifyingHost (scale->convertTo0to1 (250.0f));
    const auto block = saveState (source);

    trv::TravulonProcessor target;
    // The editor is open before the restore, so the sizes checked below show that a restore
    // resizes a living editor. The one created afterwards shows that the size is also kept for
    // later editors.
    std::unique_ptr<juce::AudioProcessorEditor> editor (target.createEditorIfNeeded());
    target.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_NEAR (target.parameters.getRawParameterValue ("scale")->load(), 250.0f, 1e-3f);
    EXPECT_EQ (target.engine.renderer.getTree().getNumChildren(), 2);
    EXPECT_EQ (target.engine.pathScene.getPathTree().getNumChildren(), 4);
    EXPECT_EQ (editor->getWidth(), 2000);
    EXPECT_EQ (editor->getHeight(), 1200);
    // The processor keeps a pointer to the editor that createEditorIfNeeded made and must be told
    // to drop it before the editor is deleted.
    target.editorBeingDeleted (editor.get());
    editor.reset();

    std::unique_ptr<juce::AudioProcessorEditor> next (target.createEditor());
    EXPECT_EQ (next->getWidth(), 2000);
    EXPECT_EQ (next->getHeight(), 1200);
    target.editorBeingDeleted (next.get());

    // Covers what the single checks above do not: after the restore the target saves exactly the
    // block it was given.
    EXPECT_EQ (saveState (target), block);
}

TEST (ProcessorState, PresetLoadsAreFollowedBySavesFromAHostThread)
{
    trv::TravulonProcessor p;
    // Parsed from a saved block, so this is a separate copy: the removals below leave the
    // processor's own chain and path alone until the preset is loaded.
    auto preset = stateTree (saveState (p));
    auto config = preset.getChildWithName ("TRAVULON_CONFIG");
    config.getChildWithName ("path").removeAllChildren (nullptr);
    config.getChildWithName ("Renderer").removeChild (0, nullptr);
    p.engine.presetManager.loadPresetParts (preset, trv::PresetManager::effectsPart | trv::PresetManager::pathPart);

    // A later edit of the newly loaded path reaches a save from another thread.
    auto livePath = p.engine.pathScene.getPathTree();
    livePath.setProperty ("close", false, nullptr);
    juce::ValueTree saved;
    // The thread is joined within the same statement, so the saved tree is complete and no longer
    // shared when it is read.
    std::thread ([&] { saved = stateTree (saveState (p)); }).join();

    const auto savedConfig = saved.getChildWithName ("TRAVULON_CONFIG");
    EXPECT_EQ (savedConfig.getChildWithName ("Renderer").getNumChildren(), 2);
    EXPECT_EQ (savedConfig.getChildWithName ("path").getNumChildren(), 0);
    EXPECT_FALSE ((bool) savedConfig.getChildWithName ("path")["close"]);
}

TEST (ProcessorState, CorruptStateKeepsTheProcessorWorking)
{
    trv::TravulonProcessor p;
    const auto before = saveState (p);
    // A well-formed document with two unusable values, a width that is no number and a point at
    // nan, so it gets past parsing and has to be dealt with value by value.
    auto badTree = stateTree (before);
    badTree.getChildWithName ("TRAVULON_CONFIG").setProperty ("last_width", "huge", nullptr);
    badTree.getChildWithName ("TRAVULON_CONFIG").getChildWithName ("path").getChild (0).setProperty ("x", "nan", nullptr);
    // In order: no data at all, a real block cut off after eight bytes, readable XML of a foreign
    // type, and the right document with bad values.
    const juce::MemoryBlock blocks[] = { {}, juce::MemoryBlock (before.getData(), 8), blockOf (juce::ValueTree ("x")), blockOf (badTree) };
    for (const auto& block : blocks)
        p.setStateInformation (block.getData(), (int) block.getSize());

    // The default width must have survived all four blocks, "huge" included, and the path must
    // still have its five points.
    EXPECT_EQ (p.lastWidth, 1600);
    EXPECT_EQ (p.engine.pathScene.getPathTree().getNumChildren(), 5);
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (12, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    // The output is not examined; playing a block after the bad restores only has to complete.
    p.processBlock (buffer, midi);
    SUCCEED();
}

TEST (ProcessorState, ConcurrentHostThreadRestoresWhileTheMessageThreadEdits)
{
    trv::TravulonProcessor source;
    // Four points instead of the default five, so the count at the end tells a restored path from
    // the one the processor started with.
    auto sourcePath = source.engine.pathScene.getPathTree();
    sourcePath.removeChild (0, nullptr);
    const auto block = saveState (source);

    trv::TravulonProcessor p;
    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int i = 0; i < 50; ++i)
        {
            p.setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_TRUE (stateTree (saveState (p)).hasType ("TRAVULON_PARAMS"));
        }
        done = true;
    });
    // Runs until the host thread has finished its 50 rounds, however many turns that takes.
    for (int i = 0; ! done; ++i)
    {
        // Fetched anew in each turn, since a restore applied by the dispatch below may have put
        // another path in place. The edits move a point, with x cycling through 0 to 0.9, and
        // never add or remove one, so the final count depends on the restores alone.
        auto path = p.engine.pathScene.getPathTree();
        if (path.getNumChildren() > 0)
            path.getChild (0).setProperty ("x", (i % 10) * 0.1, &p.undoManager);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    host.join();
    // The host thread's last restore may still be waiting for the message thread when the loop
    // ends, so it is applied before the points are counted.
    testing_support::flushMessages();
    EXPECT_EQ (p.engine.pathScene.getPathTree().getNumChildren(), 4);
}

// A host thread restores two projects in a row, before the message thread
// applies either. The parameters hold each project's values as soon as its
// restore returns, where the host reads them back; applying the restores on
// the message thread later changes no parameter (the host would hear such a
// change as the user's edit), and the second project's values hold.
TEST (ProcessorState, RestoresFromAHostThreadChangeNoParameterWhenAppliedLater)
{
    const auto projectWith = [] (float leftRight, float outputGain) {
        trv::TravulonProcessor source;
        for (const auto& [id, value] : { std::pair { "left-right", leftRight }, std::pair { "output_gain", outputGain } })
        {
            auto* parameter = source.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        return saveState (source);
    };
    // The values are binary fractions, exact as floats, which is why the checks below can ask for
    // equality.
    const auto first = projectWith (0.5f, 0.25f);
    const auto second = projectWith (-0.25f, 0.5f);

    struct Changes : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++count; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::atomic<int> count { 0 };
    };

    trv::TravulonProcessor p;
    const auto values = [&p] {
        return std::pair { p.parameters.getRawParameterValue ("left-right")->load(),
                           p.parameters.getRawParameterValue ("output_gain")->load() };
    };
    // The message thread is blocked in join for the whole of this, so neither restore can be
    // applied before both have returned.
    std::thread ([&] {
        p.setStateInformation (first.getData(), (int) first.getSize());
        EXPECT_EQ (values(), std::pair (0.5f, 0.25f));
        p.setStateInformation (second.getData(), (int) second.getSize());
        EXPECT_EQ (values(), std::pair (-0.25f, 0.5f));
    }).join();

    Changes changes;
    // Added only after the host thread has ended: the changes made by the restore calls themselves
    // are expected and not counted, just those that come while the queue is flushed.
    p.addListener (&changes);
    testing_support::flushMessages();
    p.removeListener (&changes);
    EXPECT_EQ (changes.count.load(), 0);
    EXPECT_EQ (values(), std::pair (-0.25f, 0.5f));
    const auto saved = stateTree (saveState (p));
    EXPECT_EQ ((float) saved.getChildWithProperty ("id", "left-right")["value"], -0.25f);
    EXPECT_EQ ((float) saved.getChildWithProperty ("id", "output_gain")["value"], 0.5f);
}

// A host thread restores a project, and a parameter is then moved (by
// automation, or by the user) before the message thread has applied the rest
// of the restore: a save on that thread holds the moved value with the
// project's other values and its path. The message thread applies the rest
// later, with the host moving another parameter meanwhile: that value stays,
// and no parameter change comes from the message thread (the host would take
// it for the user's edit).
TEST (ProcessorState, SavesAfterARestoreHoldTheEditsMadeSinceAndItsApplicationMovesNoParameterThread)
{
    const auto setPlain = [] (trv::TravulonProcessor& p, const char* id, float plain) {
        auto* parameter = p.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    // Built and saved at once by the trailing call: left-right 0.5, output gain 0.25 and four of
    // the five default points.
    const auto project = [&setPlain] {
        trv::TravulonProcessor source;
        setPlain (source, "left-right", 0.5f);
        setPlain (source, "output_gain", 0.25f);
        auto path = source.engine.pathScene.getPathTree();
        path.removeChild (0, nullptr);
        return saveState (source);
    }();
    const auto savedValue = [] (const juce::ValueTree& saved, const char* id) {
        return (float) saved.getChildWithProperty ("id", id)["value"];
    };
    const auto savedPoints = [] (const juce::ValueTree& saved) {
        return saved.getChildWithName ("TRAVULON_CONFIG").getChildWithName ("path").getNumChildren();
    };

    trv::TravulonProcessor p;
    std::thread ([&] {
        p.setStateInformation (project.getData(), (int) project.getSize());
        // Overrides the 0.5 just restored while the message thread still waits in join, so the
        // save below must combine this edit with the rest of the project.
        setPlain (p, "left-right", -0.75f);
        const auto saved = stateTree (saveState (p));
        EXPECT_EQ (savedValue (saved, "left-right"), -0.75f);
        EXPECT_EQ (savedValue (saved, "output_gain"), 0.25f);
        EXPECT_EQ (savedPoints (saved), 4);
    }).join();

    // The host moves output gain on its thread in the middle of the message
    // thread's application: when the parameter tree takes the restored
    // document over.
    struct HostEditDuringTakeOver : juce::ValueTree::Listener
    {
        std::function<void()> edit;
        bool made = false;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override
        {
            if (child.hasType ("TRAVULON_CONFIG"))
                makeEdit();
        }
        // The take-over can show itself as a config child being added or as the whole tree being
        // replaced; either one triggers the edit.
        void valueTreeRedirected (juce::ValueTree&) override { makeEdit(); }
        void makeEdit()
        {
            // The flag is set before the thread starts, so a tree callback caused by the edit
            // itself does not start another. Joining holds the message thread here, which places
            // the edit inside the application of the restore.
            if (! std::exchange (made, true))
                std::thread (edit).join();
        }
    } hostEdit;
    hostEdit.edit = [&] { setPlain (p, "output_gain", 0.8f); };

    struct ChangesFromTheMessageThread : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            // The edit made by hostEdit reaches this listener too, but on its own thread, so it is
            // left out of the count.
            if (juce::MessageManager::existsAndIsCurrentThread())
                ++count;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::atomic<int> count { 0 };
    } changes;

    // Added to the state member itself, not to a copy of the handle: a ValueTree reports being
    // redirected only to the listeners of the very object that is assigned to.
    p.parameters.state.addListener (&hostEdit);
    p.addListener (&changes);
    testing_support::flushMessages();
    p.removeListener (&changes);
    p.parameters.state.removeListener (&hostEdit);

    // Without this the test could pass with the edit never having met the application.
    EXPECT_TRUE (hostEdit.made);
    EXPECT_EQ (changes.count.load(), 0);
    EXPECT_EQ (p.parameters.getRawParameterValue ("left-right")->load(), -0.75f);
    EXPECT_NEAR (p.parameters.getRawParameterValue ("output_gain")->load(), 0.8f, 1e-6f);
    EXPECT_EQ (p.engine.pathScene.getPathTree().getNumChildren(), 4);
    for (const bool onHostThread : { false, true })
    {
        SCOPED_TRACE (onHostThread ? "saved on a host thread" : "saved on the message thread");
        juce::ValueTree saved;
        if (onHostThread)
            std::thread ([&] { saved = stateTree (saveState (p)); }).join();
        else
            saved = stateTree (saveState (p));
        EXPECT_EQ (savedValue (saved, "left-right"), -0.75f);
        EXPECT_NEAR (savedValue (saved, "output_gain"), 0.8f, 1e-6f);
        EXPECT_EQ (savedPoints (saved), 4);
    }
}

// A host thread restores one project over another, and the host saves while
// the parameters take the new values (from the host's own parameter callback,
// which they call meanwhile): on its message thread, as an autosave would, and
// on another thread. Every save holds one whole project, its parameter values
// with its own path, never a mix of the two; once the restore is done, the
// new project.
TEST (ProcessorState, SavesWhileARestoreSetsTheParametersHoldOneWholeProjectThread)
{
    const auto projectWith = [] (float leftRight, float outputGain, int removedPoints) {
        trv::TravulonProcessor source;
        for (const auto& [id, value] : { std::pair { "left-right", leftRight }, std::pair { "output_gain", outputGain } })
        {
            auto* parameter = source.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        auto path = source.engine.pathScene.getPathTree();
        for (int i = 0; i < removedPoints; ++i)
            path.removeChild (0, nullptr);
        return saveState (source);
    };
    // Project 0 has left-right 0.5 and four points, project 1 has -0.25 and two, so the two differ
    // in both things projectIn looks at.
    const juce::MemoryBlock projects[] = { projectWith (0.5f, 0.25f, 1), projectWith (-0.25f, 0.75f, 3) };
    // Which project a save holds whole: 0, 1, or -1 for a mix.
    const auto projectIn = [] (const juce::MemoryBlock& block) {
        const auto saved = stateTree (block);
        const float leftRight = saved.getChildWithProperty ("id", "left-right")["value"];
        const int points = saved.getChildWithName ("TRAVULON_CONFIG").getChildWithName ("path").getNumChildren();
        // A left-right of 0.5 with two points is a mix and gives -1. So does an empty block, which
        // reads as 0 with no points.
        return leftRight == 0.5f && points == 4 ? 0 : leftRight == -0.25f && points == 2 ? 1 : -1;
    };

    trv::TravulonProcessor p;
    // Restored before the callback is attached, so the callback answers only to the second
    // restore.
    p.setStateInformation (projects[0].getData(), (int) projects[0].getSize());

    // The host's callback for output gain, which the restore sets after
    // left-right, saves on another thread and has its message thread save,
    // and waits for both.
    struct SavesFromTheCallback : juce::AudioProcessorParameter::Listener
    {
        trv::TravulonProcessor& p;
        // Guards the two flags and the message thread's block. The other block needs no lock, as
        // the thread that writes it is joined before anyone reads it.
        std::mutex mutex;
        std::condition_variable changed;
        bool messageThreadToSave = false, callbackDone = false;
        juce::MemoryBlock onAnotherThread, onMessageThread;

        explicit SavesFromTheCallback (trv::TravulonProcessor& processor) : p (processor) {}
        void parameterGestureChanged (int, bool) override {}
        void parameterValueChanged (int, float) override
        {
            // Works once: with a save already taken, later changes of output gain pass through
            // without waiting again.
            if (! onAnotherThread.isEmpty())
                return;
            // This save runs before the mutex is taken, while the restore is still inside the
            // parameter's callback. A save that waited for the restore to end would hang here.
            std::thread ([this] { onAnotherThread = saveState (p); }).join();
            std::unique_lock<std::mutex> lock (mutex);
            messageThreadToSave = true;
            // A bound that only a hang reaches; the test then fails below.
            changed.wait_for (lock, std::chrono::seconds (60), [this] { return ! messageThreadToSave; });
        }
    } callback (p);

    auto* outputGain = p.parameters.getParameter ("output_gain");
    outputGain->addListener (&callback);
    std::thread host ([&] {
        p.setStateInformation (projects[1].getData(), (int) projects[1].getSize());
        // Set once the restore call has returned, and under the mutex because the message thread
        // polls it.
        const std::lock_guard<std::mutex> lock (callback.mutex);
        callback.callbackDone = true;
    });
    // The condition also does the message thread's share: when polled with a request pending, it
    // saves, clears the request and wakes the callback. The callback gives up the mutex while it
    // waits, so this lock can be taken.
    testing_support::dispatchUntil ([&] {
        const std::lock_guard<std::mutex> lock (callback.mutex);
        if (callback.messageThreadToSave)
        {
            callback.onMessageThread = saveState (p);
            callback.messageThreadToSave = false;
            callback.changed.notify_all();
        }
        return callback.callbackDone;
    });
    host.join();
    outputGain->removeListener (&callback);

    // A save made in mid-restore may hold either project, as long as it is whole. A callback that
    // never ran leaves its block empty, which gives -1 and fails as well.
    EXPECT_NE (projectIn (callback.onAnotherThread), -1);
    EXPECT_NE (projectIn (callback.onMessageThread), -1);
    juce::MemoryBlock afterwards;
    // Taken before the queue is flushed: once the restore has returned, a host thread's save must
    // already hold the new project. The check after the flush repeats this on the message thread.
    std::thread ([&] { afterwards = saveState (p); }).join();
    EXPECT_EQ (projectIn (afterwards), 1);
    testing_support::flushMessages();
    EXPECT_EQ (projectIn (saveState (p)), 1);
}
