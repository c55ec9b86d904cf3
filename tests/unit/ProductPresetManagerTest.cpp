/*
 * Checks which parts of the state go into a preset and come back out of it: parameters, effect
 * chain and path. Presets are taken from a live instance, then inspected, edited and applied as
 * trees, or sent through a file. Two kinds of comparison matter throughout: == on a ValueTree asks
 * whether both handles refer to the same node, so it proves that a part was not replaced, while
 * isEquivalentTo compares content.
 */
#include <gtest/gtest.h>

#include "PresetLibraryFixture.h"
#include "StatePartsFixture.h"
#include "core/PresetManager.h"

namespace
{
using testing_support::makeChain;
using testing_support::makePath;

// An instance with the product's preset manager, in a temporary home folder.
struct PresetInstance
{
    // The order of these members matters: the home folder must exist before the instance and the
    // manager are built and outlive both, and the manager is built from the instance's state and
    // parts.
    testing_support::TemporaryHome home;
    testing_support::StateInstance instance;
    trv::PresetManager presets { instance.processor.state, trv::getProductInfo(), instance.makeParts() };

    // One bit for each part, so that a loop from 0 to 7 covers every combination; 5, for example,
    // is parameters and path without effects.
    void setFlags (int flags)
    {
        presets.includeParameters = (flags & 1) != 0;
        presets.includeEffects = (flags & 2) != 0;
        presets.includePath = (flags & 4) != 0;
    }
};

} // namespace

TEST (ProductPresetManager, SavedPresetHoldsTheIncludedParts)
{
    for (int flags = 0; flags < 8; ++flags)
    {
        SCOPED_TRACE ("flags " + std::to_string (flags));
        PresetInstance p;
        p.instance.setValue ("scale", 250.0f);
        p.setFlags (flags);
        const auto preset = p.presets.getStateForPreset();

        const bool withParameters = (flags & 1) != 0;
        // The root type depends on the parameters: with them it is the parameter state's type,
        // without them a plain preset type.
        EXPECT_EQ (preset.getType().toString(), withParameters ? "TRAVULON_PARAMS" : "trvpreset");
        EXPECT_EQ (preset.getChildWithProperty ("id", "scale").isValid(), withParameters);
        if (withParameters)
            EXPECT_FLOAT_EQ ((float) preset.getChildWithProperty ("id", "scale")["value"], 250.0f);

        const auto config = preset.getChildWithName ("TRAVULON_CONFIG");
        // The config node must be there even when it has no children, as with flags 0 and 1.
        ASSERT_TRUE (config.isValid());
        EXPECT_EQ (config.getChildWithName ("Renderer").isValid(), (flags & 2) != 0);
        EXPECT_EQ (config.getChildWithName ("path").isValid(), (flags & 4) != 0);
        // The two conditions add up as 0 or 1 each: flags 6 expects two children, flags 1 none.
        // This rules out any further child.
        EXPECT_EQ (config.getNumChildren(), ((flags & 2) != 0) + ((flags & 4) != 0));
        // The chain comes before the path, so it is child 0 whether or not a path follows.
        if ((flags & 2) != 0)
            EXPECT_TRUE (config.getChild (0).isEquivalentTo (p.instance.effects));
    }
}

TEST (ProductPresetManager, LoadingAppliesOnlyTheChosenPartsEachInItsOwnTransaction)
{
    for (int flags = 0; flags < 8; ++flags)
    {
        SCOPED_TRACE ("flags " + std::to_string (flags));
        PresetInstance p;
        // Taken before setFlags, with the manager's initial flags, because the edits below need
        // the scale parameter and the config node to be present. It must be a copy: with flags 0
        // the edited 400 may not show up in the live value.
        auto preset = p.presets.getStateForPreset();
        preset.setProperty ("preset_name", "Other", nullptr);
        preset.getChildWithProperty ("id", "scale").setProperty ("value", 400.0, nullptr);
        auto config = preset.getChildWithName ("TRAVULON_CONFIG");
        config.removeAllChildren (nullptr);
        config.appendChild (makeChain ({ "Reverb" }), nullptr);
        config.appendChild (makePath (3, false), nullptr);

        // These are handles to the live nodes and not copies of them, so the later == checks fail
        // if a part that was not chosen is swapped for an equal one.
        const auto chainBefore = p.instance.effects;
        const auto pathBefore = p.instance.path;
        p.setFlags (flags);
        EXPECT_TRUE (p.presets.applyPresetTree (preset));

        // Comparing the outcome with the flag tests both directions: a chosen part must arrive,
        // and one not chosen must stay away.
        EXPECT_EQ (p.instance.value ("scale") == 400.0f, (flags & 1) != 0);
        EXPECT_EQ (p.instance.effects.isEquivalentTo (makeChain ({ "Reverb" })), (flags & 2) != 0);
        EXPECT_EQ (p.instance.path.isEquivalentTo (makePath (3, false)), (flags & 4) != 0);
        if ((flags & 2) == 0)
            EXPECT_EQ (p.instance.effects, chainBefore);
        if ((flags & 4) == 0)
            EXPECT_EQ (p.instance.path, pathBefore);

        // The chain's transaction comes before the path's, and parameters add none: flags 7
        // expects two names, flags 1 an empty list.
        juce::StringArray expected;
        if ((flags & 2) != 0)
            expected.add ("Loading effect chain: Renderer");
        if ((flags & 4) != 0)
            expected.add ("Loading path: path");
        EXPECT_EQ (p.instance.transactions, expected);
    }
}

TEST (ProductPresetManager, PresetWithoutConfigAppliesOnlyParameters)
{
    PresetInstance p;
    juce::ValueTree preset ("TRAVULON_PARAMS", { { "preset_name", "Bare" } });
    preset.appendChild (juce::ValueTree ("PARAM", { { "id", "center" }, { "value", 10.0 } }), nullptr);
    const auto chain = p.instance.effects;

    // The result is false although the parameter is applied, so a caller can't read false as
    // nothing changed.
    EXPECT_FALSE (p.presets.loadPresetParts (preset, 7));
    EXPECT_FLOAT_EQ (p.instance.value ("center"), 10.0f);
    EXPECT_EQ (p.instance.effects, chain);
    EXPECT_TRUE (p.instance.transactions.isEmpty());
}

TEST (ProductPresetManager, EffectsOnlyPresetRoundTripsThroughAFile)
{
    PresetInstance p;
    p.instance.setEffects (makeChain ({ "Filter", "LFE" }));
    p.setFlags (2);
    const auto file = tsy::getDocumentsFolder (trv::getProductInfo(), "Presets").getChildFile ("Chain only.trvpreset");
    ASSERT_TRUE (p.presets.savePreset (file));

    // Parsed straight from disk, so the file's content is checked apart from the manager's own
    // loading.
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "trvpreset");
    const auto saved = juce::ValueTree::fromXml (*xml).getChildWithName ("TRAVULON_CONFIG");
    ASSERT_EQ (saved.getNumChildren(), 1);
    EXPECT_TRUE (saved.getChild (0).hasType ("Renderer"));

    // Loaded with every flag set into a changed instance: the chain comes
    // back, the path and the parameters stay.
    p.instance.setEffects (makeChain ({ "Gain" }));
    p.instance.setPath (makePath (2, false));
    p.instance.setValue ("scale", 700.0f);
    // Fetched after setPath, so that the check at the end refers to the path in place just before
    // loading.
    const auto path = p.instance.path;
    p.setFlags (7);
    // Relies on savePreset having made the new file the current preset; the index is not looked up
    // by name.
    p.presets.loadPreset (p.presets.getCurrentPresetIndex());

    EXPECT_TRUE (p.instance.effects.isEquivalentTo (makeChain ({ "Filter", "LFE" })));
    EXPECT_EQ (p.instance.path, path);
    EXPECT_FLOAT_EQ (p.instance.value ("scale"), 700.0f);
}

TEST (ProductPresetManager, PresetAfterARestoreHoldsTheLiveChainAndPath)
{
    PresetInstance source;
    source.instance.setEffects (makeChain ({ "Reverb" }));
    const auto block = source.instance.save();

    PresetInstance p;
    p.instance.restore (block);
    // Changing the live trees after the restore makes them differ from the restored block, so a
    // preset built from that block, or from trees held since before it, would fail below.
    p.instance.effects.appendChild (juce::ValueTree ("Effect", { { "Type", "Gain" } }), nullptr);
    p.instance.path.removeChild (0, nullptr);

    const auto config = p.presets.getStateForPreset().getChildWithName ("TRAVULON_CONFIG");
    // Both parts are included without a call to setFlags, so this also depends on the manager's
    // initial flags.
    ASSERT_EQ (config.getNumChildren(), 2);
    EXPECT_TRUE (config.getChild (0).isEquivalentTo (p.instance.effects));
    EXPECT_TRUE (config.getChild (1).isEquivalentTo (p.instance.path));
}
