/*
 * Checks that plugin state survives the trip through a saved block, and that damaged, partial or
 * out-of-range input is handled without harm. The tests work on fixture instances: they save to a
 * memory block, turn the block into a value tree to inspect or alter it, then restore it and look
 * at the live values. Expected results come from a fresh instance's own save, so a test changes
 * just the part it is about. The last test splits the work between a host thread and the message
 * thread, where a restore made off the message thread is applied only once messages are
 * dispatched.
 */
#include <gtest/gtest.h>

#include "CapturingLogger.h"

#include <atomic>
#include <thread>

#include "MessageLoopSupport.h"
#include "StatePartsFixture.h"
#include "core/PluginState.h"

namespace
{
using testing_support::makeChain;
using testing_support::makePath;
using Instance = testing_support::StateInstance;

// Records log lines.
juce::MemoryBlock blockFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    // The text must be well-formed: parseXML returns null on a parse error, and the result is
    // dereferenced on the next line.
    auto xml = juce::parseXML (xmlText);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// Gives an invalid tree when the block holds no readable XML, so a caller's hasType check fails
// instead of a null pointer being followed.
juce::ValueTree treeFromBlock (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// Builds an altered project from a fresh instance's save, so whatever the change leaves alone
// holds its fresh value. The tree is passed by reference: the change may edit nodes in place or
// assign another tree altogether.
juce::MemoryBlock savedBlockWith (std::function<void (juce::ValueTree&)> change)
{
    Instance other;
    auto tree = treeFromBlock (other.save());
    change (tree);
    juce::MemoryBlock block;
    // The change must leave a valid tree behind, as createXml returns null for an invalid one.
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}
} // namespace

TEST (PluginState, FreshSaveHoldsParametersChainPathAndEditorSize)
{
    Instance instance;
    const auto tree = treeFromBlock (instance.save());

    ASSERT_TRUE (tree.hasType ("TRAVULON_PARAMS"));
    // Thirteen parameters plus one config node. It is an ASSERT because the code below reads the
    // children by index.
    ASSERT_EQ (tree.getNumChildren(), 14);
    // The loop compares by position, so a missing id, an extra one or a different order all fail.
    const char* sortedIds[] = { "anim-mode", "bottom-top", "center", "input_gain", "left-right", "osc_speed", "osc_type",
                                "output_gain", "pan-box", "rear-front", "scale", "speed-limit", "walk" };
    for (int i = 0; i < 13; ++i)
    {
        const auto param = tree.getChild (i);
        EXPECT_TRUE (param.hasType ("PARAM"));
        EXPECT_EQ (param["id"].toString(), sortedIds[i]);
        auto* p = instance.processor.state.getParameter (sortedIds[i]);
        // The document stores plain values while getDefaultValue is normalised to 0..1, hence the
        // conversion before comparing.
        EXPECT_FLOAT_EQ ((float) param["value"], p->convertFrom0to1 (p->getDefaultValue())) << sortedIds[i];
    }

    const auto config = tree.getChild (13);
    EXPECT_TRUE (config.hasType ("TRAVULON_CONFIG"));
    // Compared as text, because attributes read back from XML arrive as strings.
    EXPECT_EQ (config["last_width"].toString(), "1600");
    EXPECT_EQ (config["last_height"].toString(), "1000");
    ASSERT_EQ (config.getNumChildren(), 2);
    EXPECT_TRUE (config.getChild (0).isEquivalentTo (instance.effects));
    EXPECT_TRUE (config.getChild (1).isEquivalentTo (instance.path));

    // Saving changes nothing live.
    EXPECT_FALSE (instance.processor.state.state.getChildWithName ("TRAVULON_CONFIG").isValid());
}

TEST (PluginState, SavesAreByteIdenticalAcrossRestores)
{
    Instance instance;
    instance.setValue ("scale", 250.0f);
    const auto first = instance.save();
    EXPECT_EQ (instance.save(), first);

    // Restoring an instance's own save must not shift a value by a rounding step, and the second
    // round below would show drift that builds up from one save to the next.
    instance.restore (first);
    EXPECT_EQ (instance.save(), first);
    instance.restore (instance.save());
    EXPECT_EQ (instance.save(), first);

    // This instance never had its scale set to 250, so equal bytes prove that the value came
    // across in the block.
    Instance other;
    other.restore (first);
    EXPECT_EQ (other.save(), first);
}

TEST (PluginState, FirstRestoreHoldsAndSavesSkewedValuesExactlyOnAnyThread)
{
    // Host values whose plain values a detour through the normalised value
    // moves by a float step or two, and a value in an older file's own digits.
    struct Case
    {
        const char* id;
        // Range 0..1. When storedText is given this number only labels the trace; the value under
        // test is then the text.
        float normalised;
        const char* storedText;
    };
    const Case cases[] = {
        { "speed-limit", 0.39f, nullptr },
        { "osc_speed", 0.495f, nullptr },
        { "pan-box", 0.125f, nullptr },
        { "scale", 0.5f, nullptr },
        { "speed-limit", 0.0f, "46.2093124389648" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.normalised));
        // Either writes the case's own digits into a saved document, or lets a source instance set
        // the value as a host would and save it. The second lambda is called on the spot, so both
        // branches yield a block.
        const auto block = c.storedText != nullptr
                               ? savedBlockWith ([&c] (juce::ValueTree& tree) {
                                     tree.getChildWithProperty ("id", c.id).setProperty ("value", c.storedText, nullptr);
                                 })
                               : [&c] {
                                     Instance source;
                                     source.processor.state.getParameter (c.id)->setValueNotifyingHost (c.normalised);
                                     return source.save();
                                 }();
        // The expectation is read from the block itself, so it is the float that the document's
        // digits parse to.
        const float stored = (float) treeFromBlock (block).getChildWithProperty ("id", c.id)["value"];

        Instance instance;
        // Sets a value of its own first, which the restore has to overwrite.
        instance.setValue (c.id, 0.9f);
        instance.restore (block);
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (instance.processor.state.getParameter (c.id));
        ASSERT_NE (parameter, nullptr);
        // Exact comparison on purpose: EXPECT_FLOAT_EQ accepts a difference of up to four float
        // steps, which would hide the one or two steps this test looks for.
        EXPECT_EQ (instance.value (c.id), stored);
        if (std::string (c.id) != "scale") // its whole steps cannot hold the unsnapped default a fresh state stores
            EXPECT_EQ (parameter->get(), stored);
        EXPECT_EQ (instance.save(), block);
        // The test thread sits in join meanwhile and dispatches no messages, so a save that waited
        // for it would hang here.
        std::thread ([&] { EXPECT_EQ (instance.save(), block); }).join();
    }
}

TEST (PluginState, SaveSeesParameterChangesNotYetWrittenToTheTree)
{
    Instance instance;
    instance.setValue ("center", 20.0f); // the parameter state writes its tree only on its timer
    // The test dispatches no messages between the change and the save, so the save itself has to
    // collect the new value.
    const auto tree = treeFromBlock (instance.save());
    EXPECT_FLOAT_EQ ((float) tree.getChildWithProperty ("id", "center")["value"], 20.0f);
}

TEST (PluginState, RestoreReplacesParametersChainPathAndEditorSize)
{
    Instance source;
    source.setValue ("scale", 300.0f);
    source.setEffects (makeChain ({ "Reverb" }));
    source.setPath (makePath (3, false));
    source.width = 2000;
    source.height = 1200;
    const auto block = source.save();

    Instance target;
    target.restore (block);
    EXPECT_EQ (target.value ("scale"), 300.0f);
    // The two instances own separate trees, so the contents are compared; == on value trees asks
    // whether both refer to the same node.
    EXPECT_TRUE (target.effects.isEquivalentTo (source.effects));
    EXPECT_TRUE (target.path.isEquivalentTo (source.path));
    EXPECT_EQ (target.width, 2000);
    EXPECT_EQ (target.height, 1200);
    // Width and height both changed, yet the editor is resized once for the pair.
    EXPECT_EQ (target.editorResizes, 1);
    // A restore starts a fresh undo history: its loads are not undoable.
    EXPECT_EQ (target.transactions, juce::StringArray ({ "not undoable: Renderer", "not undoable: path" }));

    // The loaded chain and path are the instance's own: editing them leaves
    // the parameter state untouched.
    target.path.getChild (0).setProperty ("x", 0.9, nullptr);
    const auto stored = target.processor.state.state.getChildWithName ("TRAVULON_CONFIG").getChildWithName ("path");
    EXPECT_NE ((double) stored.getChild (0)["x"], 0.9);
}

TEST (PluginState, EditorSizeFromAProjectIsClamped)
{
    // Given width and height, then the expected pair. The cases pin the limits to 1600..2400 for
    // the width and 1000..2000 for the height: 99999 becomes 2400 and 5 becomes 1000, while -3
    // becomes 1600 and 4000 becomes 2000.
    const std::tuple<int, int, int, int> cases[] = {
        { 2000, 1200, 2000, 1200 }, { 99999, 5, 2400, 1000 }, { -3, 4000, 1600, 2000 }, { 1600, 1000, 1600, 1000 },
    };
    for (const auto& [w, h, expectedW, expectedH] : cases)
    {
        Instance instance;
        // The init-captures copy w and h because a lambda cannot capture structured bindings
        // before C++20.
        instance.restore (savedBlockWith ([w = w, h = h] (juce::ValueTree& tree) {
            tree.getChildWithName ("TRAVULON_CONFIG").setProperty ("last_width", w, nullptr).setProperty ("last_height", h, nullptr);
        }));
        EXPECT_EQ (instance.width, expectedW) << w << "x" << h;
        EXPECT_EQ (instance.height, expectedH) << w << "x" << h;
    }
}

TEST (PluginState, RootOfTheWrongCaseReplacesOnlyTheParameters)
{
    testing_support::CapturingLogger log;
    Instance instance;
    const auto chain = instance.effects;
    const auto path = instance.path;

    auto block = savedBlockWith ([] (juce::ValueTree& tree) {
        // A value tree's type is fixed when it is created, so the contents are copied under a new
        // root, which then replaces the original through the reference.
        auto renamed = juce::ValueTree ("travulon_params");
        renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
        renamed.getChildWithProperty ("id", "scale").setProperty ("value", 42.0, nullptr);
        renamed.getChildWithName ("TRAVULON_CONFIG").removeAllChildren (nullptr);
        // A chain unlike the live one, so that applying this config by mistake would show in the
        // checks below.
        renamed.getChildWithName ("TRAVULON_CONFIG").appendChild (makeChain ({ "Filter" }), nullptr);
        tree = renamed;
    });
    instance.restore (block);

    EXPECT_EQ (instance.value ("scale"), 42.0f);
    // == holds only for the very same node, so even a replacement with equal contents would fail
    // here and on the next line.
    EXPECT_EQ (instance.effects, chain);
    EXPECT_EQ (instance.path, path);
    EXPECT_TRUE (log.text().contains ("Loading state with false type: travulon_params"));
}

TEST (PluginState, UnusableStateChangesNothingAndNeverCrashes)
{
    const auto valid = Instance().save();
    auto wrongMagic = valid;
    // Flips bits in the first byte, which spoils the marker that copyXmlToBinary puts at the start
    // of the block.
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x55;
    auto truncated = valid;
    // The header survives and still announces the full length, but half of the data is gone.
    truncated.setSize (valid.getSize() / 2);
    juce::MemoryBlock notXml;
    {
        // The inner scope ends the stream before the block is used below; the stream trims the
        // block to the written size when it is destroyed.
        juce::MemoryOutputStream out (notXml, false);
        out.writeInt (0x21324356);
        // Length of the text that follows, without its closing zero. The header is in order, so
        // reading gets as far as the XML parser, which then has to reject the text.
        out.writeInt (10);
        out.write ("<<<not xml", 10);
        out.writeByte (0);
    }

    // The blocks fail at different stages: no data, a header with no text, a bad marker, text cut
    // short, text that is not XML, and good XML under a foreign root.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "truncated", truncated },
        { "not XML", notXml },
        { "other root", blockFromXml ("<OTHER><PARAM id=\"scale\" value=\"5\"/></OTHER>") },
    };

    for (const auto& [name, block] : cases)
    {
        Instance instance;
        // A value away from the default, so that a fall back to defaults counts as a change too.
        instance.setValue ("scale", 250.0f);
        const auto before = instance.save();
        const auto chain = instance.effects;
        const auto path = instance.path;

        instance.restore (block);
        EXPECT_EQ (instance.save(), before) << name;
        EXPECT_EQ (instance.effects, chain) << name;
        EXPECT_EQ (instance.path, path) << name;
    }

    Instance instance;
    // A null pointer with a positive size, then good data with a negative size; both calls must
    // return without touching the parameters.
    instance.state->restore (nullptr, 100);
    instance.state->restore (valid.getData(), -5);
    EXPECT_NEAR (instance.value ("scale"), 100.0f, 1e-3f);
}

TEST (PluginState, MissingOrAbsurdPartsOfAStateAreHandled)
{
    // Without a config the parameters change but chain, path and size stay.
    {
        Instance instance;
        const auto chain = instance.effects;
        // Differs from the 1600 in the saved block but lies within the limits, so any resize by
        // the restore would show.
        instance.width = 2000;
        instance.restore (savedBlockWith ([] (juce::ValueTree& tree) {
            tree.getChildWithProperty ("id", "scale").setProperty ("value", 500.0, nullptr);
            tree.removeChild (tree.getChildWithName ("TRAVULON_CONFIG"), nullptr);
        }));
        EXPECT_EQ (instance.value ("scale"), 500.0f);
        EXPECT_EQ (instance.effects, chain);
        EXPECT_EQ (instance.width, 2000);
    }
    // A config with only a path keeps the chain.
    {
        Instance instance;
        const auto chain = instance.effects;
        instance.restore (savedBlockWith ([] (juce::ValueTree& tree) {
            auto config = tree.getChildWithName ("TRAVULON_CONFIG");
            config.removeChild (config.getChildWithName ("Renderer"), nullptr);
        }));
        EXPECT_EQ (instance.effects, chain);
        EXPECT_EQ (instance.path.getNumChildren(), 5);
    }
    // Values that are not numbers give the defaults; values out of range are
    // limited. Binary data (a "base64:" attribute in the document) is no
    // number, even when it holds no bytes, whose text JUCE writes as "0.".
    {
        Instance instance;
        // These starting values differ from the results expected below, so a parameter that the
        // restore skipped cannot pass as one set to its default.
        instance.setValue ("center", 10.0f);
        instance.setValue ("scale", 10.0f);
        instance.setValue ("output_gain", 0.5f);
        instance.setValue ("osc_speed", 3.0f);
        instance.restore (savedBlockWith ([] (juce::ValueTree& tree) {
            tree.getChildWithProperty ("id", "center").setProperty ("value", "nan", nullptr);
            tree.getChildWithProperty ("id", "pan-box").setProperty ("value", "inf", nullptr);
            tree.getChildWithProperty ("id", "scale").setProperty ("value", 1.0e9, nullptr);
            tree.getChildWithProperty ("id", "output_gain").setProperty ("value", juce::MemoryBlock(), nullptr);
            tree.getChildWithProperty ("id", "osc_speed").setProperty ("value", juce::MemoryBlock ("2", 1), nullptr);
        }));
        EXPECT_EQ (instance.value ("center"), 50.0f);
        EXPECT_EQ (instance.value ("pan-box"), 0.75f);
        EXPECT_EQ (instance.value ("scale"), 1000.0f);
        // Read as a number, the empty block's "0." would give 0; a gain of 1 shows that the
        // default was taken.
        EXPECT_EQ (instance.value ("output_gain"), 1.0f);
        EXPECT_EQ (instance.value ("osc_speed"), 1.0f);
        // The live tree must not keep the binary values either, as later saves draw on this state.
        for (const auto& child : instance.processor.state.state)
            EXPECT_FALSE (child["value"].isBinaryData()) << child["id"].toString();
    }
}

TEST (PluginState, ConcurrentRestoreAndSaveFromAHostThread)
{
    Instance instance;
    Instance source;
    source.setValue ("scale", 321.0f);
    source.setEffects (makeChain ({ "Reverb", "LFE" }));
    source.setPath (makePath (7, false));
    source.width = 2100;
    const auto block = source.save();

    // Restoring off the message thread waits for nothing; until the message
    // thread has applied it, saves give the restored document.
    std::thread ([&] {
        instance.restore (block);
        // The message thread is blocked in join, so the restore cannot have been applied yet; the
        // save has to answer from the block still waiting.
        EXPECT_EQ (instance.save(), block);
    }).join();
    // Still the fresh chain of three effects, as the live trees change only when messages are
    // dispatched.
    EXPECT_EQ (instance.effects.getNumChildren(), 3);

    testing_support::flushMessages();
    EXPECT_EQ (instance.value ("scale"), 321.0f);
    EXPECT_TRUE (instance.effects.isEquivalentTo (source.effects));
    EXPECT_EQ (instance.width, 2100);
    EXPECT_EQ (instance.save(), block);

    // Saves from another thread see the message thread's latest edits.
    instance.path.getChild (0).setProperty ("x", 0.77, nullptr);
    instance.effects.getChild (0).setProperty ("bypassed", true, nullptr);
    std::thread ([&] {
        const auto config = treeFromBlock (instance.save()).getChildWithName ("TRAVULON_CONFIG");
        EXPECT_EQ ((double) config.getChildWithName ("path").getChild (0)["x"], 0.77);
        EXPECT_TRUE ((bool) config.getChildWithName ("Renderer").getChild (0)["bypassed"]);
    }).join();

    // The host thread keeps saving and restoring while the message thread edits the path.
    std::atomic<bool> done { false };
    // Saves 200 times and restores on every twentieth pass (0, 20, up to 180), which makes ten
    // restores among the edits.
    std::thread host ([&] {
        for (int i = 0; i < 200; ++i)
        {
            const auto saved = instance.save();
            EXPECT_TRUE (treeFromBlock (saved).hasType ("TRAVULON_PARAMS"));
            if (i % 20 == 0)
                instance.restore (block);
        }
        // Set last, so the message thread keeps dispatching until the host thread needs nothing
        // more from it.
        done = true;
    });
    for (int i = 0; ! done; ++i)
    {
        // The child count is read anew on each pass, because a restore applied by the dispatch
        // loop below replaces the points.
        instance.path.getChild (i % instance.path.getNumChildren()).setProperty ("x", (i % 100) * 0.01, nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    host.join();
    // The final restore may still be waiting when the host thread ends, so it is applied before
    // the checks.
    testing_support::flushMessages();
    EXPECT_EQ (instance.path.getNumChildren(), 7);
    EXPECT_EQ (instance.value ("scale"), 321.0f);
}
