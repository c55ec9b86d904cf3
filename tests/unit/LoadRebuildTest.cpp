#include <gtest/gtest.h>

#include "TemporaryHome.h"
#include "core/TravulonProcessor.h"
#include "services/ApplicationFolders.h"

#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace
{
juce::ValueTree zigZagPath (int points, double lift)
{
    juce::ValueTree path ("path", { { "close", true } });
    for (int i = 0; i < points; ++i)
        path.appendChild (juce::ValueTree ("point", { { "x", -1.0 + 2.0 * i / points }, { "y", i % 2 == 0 ? 0.9 : -0.9 }, { "z", lift } }),
                          nullptr);
    return path;
}

juce::StringArray effectTypes (const juce::ValueTree& chain)
{
    juce::StringArray types;
    for (const auto& effect : chain)
        types.add (effect["Type"].toString());
    return types;
}

juce::ValueTree longChain (int effects, int firstKind)
{
    static const char* const kinds[] = { "Delay", "Gain", "eq", "Filter", "LFE" };
    juce::ValueTree chain ("Renderer");
    for (int i = 0; i < effects; ++i)
        chain.appendChild (juce::ValueTree ("Effect", { { "Type", kinds[(firstKind + i) % 5] } }), nullptr);
    return chain;
}

// A plug-in instance whose user preset folder lies in a temporary home, with
// the counts of the work that rebuilds from the chain and the path do.
struct LoadingInstance
{
    testing_support::TemporaryHome home;
    trv::TravulonProcessor processor;

    struct Counts
    {
        int pathBuilds, effectsBuilt, snapshotCopies;
    };

    Counts counts() const
    {
        return { processor.engine.pathScene.geometry.getBuildCount(), processor.engine.renderer.getEffectsBuilt(),
                 processor.getPluginState().getSnapshotCopies() };
    }

    // Writes a preset whose "TRAVULON_CONFIG" section comes once per given
    // chain and path, and picks it in the preset list as the preset bar does.
    void writeAndLoad (const std::vector<std::pair<juce::ValueTree, juce::ValueTree>>& sections)
    {
        auto preset = processor.parameters.copyState();
        preset.setProperty ("preset_name", "Long", nullptr);
        for (const auto& [chain, path] : sections)
        {
            juce::ValueTree config ("TRAVULON_CONFIG");
            config.appendChild (chain.createCopy(), nullptr);
            config.appendChild (path.createCopy(), nullptr);
            preset.appendChild (config, nullptr);
        }
        const auto file = tsy::getDocumentsFolder (trv::getProductInfo(), "Presets").getChildFile ("Long.trvpreset");
        ASSERT_TRUE (preset.createXml()->writeTo (file));

        auto& presets = processor.engine.presetManager;
        presets.updatePresetLists (juce::sendNotification);
        const int last = presets.getFirstUserPresetIndex() + presets.getUserPresetCount() - 1;
        ASSERT_EQ (presets.getPresetName (last), "Long");
        presets.loadPreset (last);
    }

    // The chain and the path that a save from a host thread holds.
    std::pair<juce::ValueTree, juce::ValueTree> savedOffTheMessageThread()
    {
        juce::MemoryBlock block;
        std::thread ([&] { processor.getStateInformation (block); }).join();
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        const auto config = juce::ValueTree::fromXml (*xml).getChildWithName ("TRAVULON_CONFIG");
        return { config.getChildWithName ("Renderer"), config.getChildWithName ("path") };
    }
};
} // namespace

// A load replaces the chain and the path child by child, and its undo and
// redo replay those edits one by one; the geometry, the chain and the copies
// that host-thread saves read are built once per step all the same, and the
// result is the tree the step leaves.
TEST (LoadRebuild, PresetLoadUndoAndRedoBuildOncePerStep)
{
    LoadingInstance instance;
    auto& engine = instance.processor.engine;
    auto& undoManager = instance.processor.undoManager;
    const auto defaultChain = engine.renderer.getTree().createCopy();
    const auto defaultPath = engine.pathScene.getPathTree().createCopy();
    const auto chain = longChain (trv::EffectRenderer::maxEffects, 0);
    const auto path = zigZagPath (trv::PathGeometry::maxPoints, 0.5);

    struct Step
    {
        const char* name;
        std::function<void()> run;
        bool chainRebuilt, pathRebuilt;
        juce::ValueTree expectedChain, expectedPath;
    };
    const Step steps[] = {
        { "load", [&] { instance.writeAndLoad ({ { chain, path } }); }, true, true, chain, path },
        { "undo path", [&] { undoManager.undo(); }, false, true, chain, defaultPath },
        { "undo chain", [&] { undoManager.undo(); }, true, false, defaultChain, defaultPath },
        { "redo chain", [&] { undoManager.redo(); }, true, false, chain, defaultPath },
        { "redo path", [&] { undoManager.redo(); }, false, true, chain, path },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        const auto before = instance.counts();
        step.run();
        const auto after = instance.counts();

        EXPECT_EQ (after.pathBuilds - before.pathBuilds, step.pathRebuilt ? 1 : 0);
        EXPECT_EQ (after.effectsBuilt - before.effectsBuilt, step.chainRebuilt ? step.expectedChain.getNumChildren() : 0);
        EXPECT_EQ (after.snapshotCopies - before.snapshotCopies, (step.chainRebuilt ? 1 : 0) + (step.pathRebuilt ? 1 : 0));

        // Built effects add their missing mappings to the tree: the chain is compared by its kinds.
        EXPECT_EQ (effectTypes (engine.renderer.getTree()), effectTypes (step.expectedChain));
        EXPECT_EQ ((int) engine.renderer.getChain().size(), step.expectedChain.getNumChildren());
        EXPECT_TRUE (engine.pathScene.getPathTree().isEquivalentTo (step.expectedPath));
        EXPECT_EQ ((int) engine.pathScene.geometry.points.size(), step.expectedPath.getNumChildren());
        const auto [savedChain, savedPath] = instance.savedOffTheMessageThread();
        EXPECT_TRUE (savedChain.isEquivalentTo (engine.renderer.getTree()));
        EXPECT_TRUE (savedPath.isEquivalentTo (step.expectedPath));
    }
}

// A preset that repeats its sections is read as its first ones, each once.
TEST (LoadRebuild, RepeatedPresetSectionsAreReadOnce)
{
    LoadingInstance instance;
    auto& engine = instance.processor.engine;
    const auto firstChain = longChain (trv::EffectRenderer::maxEffects, 0);
    const auto firstPath = zigZagPath (trv::PathGeometry::maxPoints, 0.5);
    const auto before = instance.counts();
    instance.writeAndLoad ({ { firstChain, firstPath },
                             { longChain (trv::EffectRenderer::maxEffects, 1), zigZagPath (trv::PathGeometry::maxPoints, 0.2) },
                             { longChain (trv::EffectRenderer::maxEffects, 2), zigZagPath (trv::PathGeometry::maxPoints, 0.8) } });
    const auto after = instance.counts();

    EXPECT_EQ (effectTypes (engine.renderer.getTree()), effectTypes (firstChain));
    EXPECT_TRUE (engine.pathScene.getPathTree().isEquivalentTo (firstPath));
    EXPECT_EQ (after.pathBuilds - before.pathBuilds, 1);
    EXPECT_EQ (after.effectsBuilt - before.effectsBuilt, firstChain.getNumChildren());
    EXPECT_EQ (after.snapshotCopies - before.snapshotCopies, 2);
    const auto [savedChain, savedPath] = instance.savedOffTheMessageThread();
    EXPECT_TRUE (savedChain.isEquivalentTo (engine.renderer.getTree()));
    EXPECT_TRUE (savedPath.isEquivalentTo (firstPath));
}
