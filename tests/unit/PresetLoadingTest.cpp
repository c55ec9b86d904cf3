/*
 * Checks what loading a preset does to the parameters, the modified flag, the selection and the
 * callbacks, and how preset trees are merged. The fixture tests load by id and then read parameter
 * values straight away, while edits are flushed into the tree before the flag is checked. Failing
 * loads must leave everything as it was. The PresetMerge tests call the static merge function on
 * hand-built trees and need no library.
 */
#include "PresetLibraryFixture.h"

#include <map>

using testing_support::PresetLibraryTest;
using PresetLoadingTest = PresetLibraryTest;

namespace
{
// Records the host's view of parameter gestures.
struct GestureRecorder : juce::AudioProcessorListener
{
    // The base class declares these two pure virtual, so they need bodies although the tests watch
    // gestures only.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    // An index gets an entry at its first gesture, so comparing whole maps also catches gestures
    // on parameters that should have none.
    std::map<int, int> begins, ends;
};

// The result shares its node with the state, so setting a property on it edits the live state. An
// unknown id gives an invalid tree.
juce::ValueTree paramChild (juce::ValueTree& state, const juce::String& id)
{
    return state.getChildWithProperty ("id", id);
}

// Properties are added in the order listed. That order matters in the merge tests, where the first
// property identifies a child.
juce::ValueTree node (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties,
                      std::initializer_list<juce::ValueTree> children = {})
{
    juce::ValueTree tree (type);
    for (const auto& [name, value] : properties)
        tree.setProperty (name, value, nullptr);
    for (const auto& child : children)
        tree.appendChild (child, nullptr);
    return tree;
}
} // namespace

TEST_F (PresetLoadingTest, InitializeResetsCatalogueParametersWithOneGestureEach)
{
    auto& library = makeManager();
    // A new library counts as modified, yet the name carries no "(*)" while nothing is selected.
    EXPECT_EQ (library.getCurrentPresetName(), "No Preset");
    EXPECT_TRUE (library.isModified());

    // Each value differs from the default expected below, so a parameter that was not reset would
    // show. "anim-mode" is the exception that must keep its edit.
    const std::map<const char*, float> edits { { "anim-mode", 1.0f }, { "scale", 200.0f }, { "pan-box", 0.3f },
                                               { "center", 10.0f }, { "walk", 0.5f }, { "osc_type", 2.0f },
                                               { "input_gain", 0.2f } };
    for (const auto& [id, value] : edits)
        setPlainValue (id, value);

    // Attached after the edits and removed right after the load, so it sees the load's gestures
    // alone.
    GestureRecorder host;
    processor.addListener (&host);
    library.loadPreset (0);
    processor.removeListener (&host);

    EXPECT_EQ (plainValue ("anim-mode"), 1.0f) << "no catalogue entry, so not reset";
    const std::map<const char*, float> defaults { { "scale", 100.0f }, { "pan-box", 0.75f }, { "center", 50.0f },
                                                  { "walk", 0.0f }, { "osc_type", 0.0f }, { "input_gain", 1.0f } };
    for (const auto& [id, value] : defaults)
        EXPECT_FLOAT_EQ (plainValue (id), value) << id;

    // Twelve entries, indices 1 to 12, each with a count of 1. Index 0 has to be absent, and
    // begins and ends must match so that no gesture is left open.
    std::map<int, int> once;
    for (int index = 1; index < 13; ++index)
        once[index] = 1;
    EXPECT_EQ (host.begins, once);
    EXPECT_EQ (host.ends, once);

    EXPECT_EQ (library.getCurrentPresetName(), "Initialize");
    EXPECT_EQ (library.getCurrentPresetIndex(), 0);
    EXPECT_EQ (callbacks.stateChanged, 2);
    // Initialize reads no file and does not announce a loaded preset, unlike the file presets
    // further down.
    EXPECT_EQ (callbacks.loaded, 0);
}

TEST_F (PresetLoadingTest, InitializeIsModifiedOnlyAwayFromTheParametersOwnDefaults)
{
    auto& library = makeManager();
    setPlainValue ("scale", 200.0f);
    flushParameters();
    library.loadPreset (0);
    // Loading Initialize announces state changes itself, so later checks count from here.
    const auto notifications = callbacks.stateChanged;

    // The tree catches up with the reset values: that is no edit.
    flushParameters();
    EXPECT_EQ (library.getCurrentPresetName(), "Initialize");

    // Copying a ValueTree copies a reference to the same node, so the edit below reaches the
    // processor's state.
    auto state = processor.state.state;
    // Neither this value, stored as text, nor the "anim-mode" edit, which Initialize would not
    // reset, may count as a modification.
    paramChild (state, "speed-limit").setProperty ("value", "1000.0", nullptr);
    setPlainValue ("anim-mode", 1.0f);
    flushParameters();
    EXPECT_FALSE (library.isModified());
    EXPECT_EQ (callbacks.stateChanged, notifications);

    // 60 is away from the default of 100, so the flag is set and announced once.
    setPlainValue ("scale", 60.0f);
    flushParameters();
    EXPECT_EQ (library.getCurrentPresetName(), "Initialize (*)");
    EXPECT_EQ (callbacks.stateChanged, notifications + 1);

    // The preset is already marked as modified, so a further edit is not announced.
    setPlainValue ("walk", 0.7f);
    flushParameters();
    EXPECT_EQ (callbacks.stateChanged, notifications + 1);
}

TEST_F (PresetLoadingTest, LoadMergesByIdAndClearsModifiedUntilTheNextEdit)
{
    // The values are listed in an order of their own, since they are matched by id. "anim-mode" is
    // among them: a file can set it although Initialize leaves it alone.
    writePreset (userFolder.getChildFile ("Wide.trvpreset"), "Wide",
                 { { "walk", 0.25f }, { "scale", 300.0f }, { "anim-mode", 1.0f } });
    auto& library = makeManager();
    const auto id = idOfPresetNamed ("Wide");
    ASSERT_EQ (id, 1);

    library.loadPreset (id);

    // No flush comes before these checks: loading sets the parameters themselves, not just the
    // tree.
    EXPECT_FLOAT_EQ (plainValue ("walk"), 0.25f);
    EXPECT_FLOAT_EQ (plainValue ("scale"), 300.0f);
    EXPECT_EQ (plainValue ("anim-mode"), 1.0f);
    EXPECT_FLOAT_EQ (plainValue ("center"), 50.0f) << "absent from the preset, so kept";
    // The name stored on the preset's root must not stay behind in the live state.
    EXPECT_FALSE (processor.state.state.hasProperty ("preset_name"));
    EXPECT_EQ (library.getCurrentPresetIndex(), id);
    EXPECT_EQ (library.getCurrentPresetName(), "Wide");
    EXPECT_EQ (callbacks.loaded, 1);
    EXPECT_EQ (callbacks.stateChanged, 1) << "the index changed; the flag is cleared quietly";

    // Any edit marks it, and only the first one is announced.
    setPlainValue ("walk", 0.9f);
    flushParameters();
    setPlainValue ("center", 20.0f);
    flushParameters();
    EXPECT_EQ (library.getCurrentPresetName(), "Wide (*)");
    EXPECT_EQ (callbacks.stateChanged, 2);

    // Loading it again restores it without a state announcement.
    library.loadPreset (id);
    EXPECT_FLOAT_EQ (plainValue ("walk"), 0.25f);
    EXPECT_FALSE (library.isModified());
    EXPECT_EQ (callbacks.stateChanged, 2);
    EXPECT_EQ (callbacks.loaded, 2);
}

TEST_F (PresetLoadingTest, UnknownIdsAndVanishedFilesChangeNothing)
{
    const auto file = writePreset (userFolder.getChildFile ("Gone.trvpreset"), "Gone", { { "walk", 0.5f } });
    auto& library = makeManager();
    // Deleted after the scan, so id 1 is still in the list but has no file to read.
    file.deleteFile();

    // 1 is the vanished file, 2 and 99 lie past the end of the list, and -3 lies below it.
    for (const int id : { 1, 2, 99, -3 })
        library.loadPreset (id);

    EXPECT_EQ (library.getCurrentPresetIndex(), -1);
    EXPECT_TRUE (library.isModified());
    EXPECT_FLOAT_EQ (plainValue ("walk"), 0.0f);
    // The counters only go up, so a sum of zero means that neither callback came.
    EXPECT_EQ (callbacks.stateChanged + callbacks.loaded, 0);
}

TEST_F (PresetLoadingTest, PresetThatNoLongerLoadsDoesNotBecomeCurrent)
{
    struct Case { const char* what; std::function<void (const juce::File&)> spoil; };
    // The first file cannot be parsed at all. The second parses but has no preset name, and its
    // walk value of 0.9 must not reach the parameter.
    const Case cases[] = {
        { "not XML", [] (const juce::File& f) { f.replaceWithText ("garbage"); } },
        { "no longer a preset", [] (const juce::File& f) { writePreset (f, "", { { "walk", 0.9f } }); } },
    };

    // Raised to 21 and then 22, because the processor is kept between the rounds: setting the same
    // value again would change nothing and leave Good unmarked.
    float edit = 20.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        edit += 1.0f;
        userFolder.deleteRecursively();
        writePreset (userFolder.getChildFile ("Good.trvpreset"), "Good", { { "walk", 0.25f } });
        const auto spoilt = writePreset (userFolder.getChildFile ("Spoilt.trvpreset"), "Spoilt", { { "walk", 0.75f } });
        // Replaces the library of the round before, so the list is built from the files just
        // written.
        auto& library = makeManager();
        library.loadPreset (idOfPresetNamed ("Good"));
        setPlainValue ("scale", edit);
        flushParameters();
        // Clears the counts in place. The object stays the same, so it remains registered with the
        // library.
        callbacks = {};

        // Spoilt after the scan, so the entry is still listed and its id can still be found.
        c.spoil (spoilt);
        testing_support::LogCapture log;
        library.loadPreset (idOfPresetNamed ("Spoilt"));

        // The failed load changes neither the selection nor the modified mark left by the scale
        // edit.
        EXPECT_EQ (library.getCurrentPresetName(), "Good (*)");
        EXPECT_FLOAT_EQ (plainValue ("walk"), 0.25f);
        EXPECT_EQ (callbacks.stateChanged + callbacks.loaded, 0);
        ASSERT_EQ (log.lines.size(), 1);
        EXPECT_TRUE (log.lines[0].contains ("FAULT")) << log.lines[0];
        EXPECT_TRUE (log.lines[0].contains (spoilt.getFullPathName())) << log.lines[0];
    }
}

TEST_F (PresetLoadingTest, SelectionByFileAndNamesOfMissingEntries)
{
    const auto file = writePreset (userFolder.getChildFile ("Keys.trvpreset"), "Keys");
    auto& library = makeManager();

    library.selectPresetByFile (juce::File (file.getFullPathName().toUpperCase()));
    EXPECT_EQ (library.getCurrentPresetIndex(), -1) << "paths compare exactly";

    library.selectPresetByFile (file);
    EXPECT_EQ (library.getCurrentPresetIndex(), 1);
    EXPECT_EQ (library.getCurrentPresetName(), "Keys (*)") << "selecting does not clear the flag";

    // The returned tree shares its nodes with the library, so removing the name here changes the
    // library's own entry.
    auto list = library.getPresetList();
    list.getChildWithName ("user_folder").getChild (0).removeProperty ("preset_name", nullptr);
    EXPECT_EQ (library.getPresetName (1), "Untitled Preset");

    file.deleteFile();
    // The rescan leaves no preset with id 1. The index is kept all the same, so the name falls
    // back to "No Preset", with the mark because an index is set.
    library.updatePresetLists (juce::dontSendNotification);
    EXPECT_EQ (library.getCurrentPresetIndex(), 1) << "a rescan keeps the index";
    EXPECT_EQ (library.getCurrentPresetName(), "No Preset (*)");
    EXPECT_EQ (library.getPresetName (0), "Initialize");
}

// The target is edited in place. The source has its children in another order, so a merge by
// position would put values in the wrong ones.
TEST (PresetMerge, ChildrenMatchByFirstPropertyThenByType)
{
    auto target = node ("ROOT", {}, { node ("PARAM", { { "id", "scale" }, { "value", 100 } }),
                                      node ("PARAM", { { "id", "walk" }, { "value", 0 } }),
                                      node ("PARAM", { { "id", 3 }, { "value", 0 } }),
                                      node ("EMPTY", { { "n", 1 } }),
                                      node ("EMPTY", { { "n", 2 } }) });
    // Four cases in turn: a match by id, a match between text and number, a child without
    // properties that matches by type, and a child with no match.
    const auto source = node ("ROOT", { { "flag", true } }, { node ("PARAM", { { "id", "walk" }, { "value", 0.5 } }),
                                                              node ("PARAM", { { "id", "3" }, { "value", 7 } }),
                                                              node ("EMPTY", {}, { node ("inner", { { "x", 1 } }) }),
                                                              node ("OTHER", {}) });

    tsy::PresetManager::mergeTreeInto (source, target, 3);

    EXPECT_TRUE (target["flag"]);
    // Five children were there, and the unmatched OTHER is appended as the sixth.
    EXPECT_EQ (target.getNumChildren(), 6);
    EXPECT_EQ ((int) target.getChild (0)["value"], 100);
    EXPECT_EQ ((double) target.getChild (1)["value"], 0.5) << "found by id, not by position";
    EXPECT_EQ ((int) target.getChild (2)["value"], 7) << "3 and \"3\" are equal values";
    // Both EMPTY children fit by type; the first one takes the inner child and the second stays
    // empty.
    EXPECT_EQ (target.getChild (3).getNumChildren(), 1) << "a child without properties merges by type";
    EXPECT_EQ (target.getChild (4).getNumChildren(), 0);
    EXPECT_EQ (target.getChild (5).getType().toString(), "OTHER");
}

TEST (PresetMerge, StopsMergingBelowTheDepth)
{
    // The key "w" is the same in source and target, so the two L4 nodes match and differ in p
    // alone.
    const auto level4 = [] (juce::var value) { return node ("L4", { { "k", "w" }, { "p", value } }); };
    auto target = node ("ROOT", {}, { node ("L1", { { "k", "a" } }, { node ("L2", { { "k", "b" } },
                                          { node ("L3", { { "k", "c" }, { "p", 0 } }, { level4 (0) }) }) }) });
    const auto source = node ("ROOT", {}, { node ("L1", { { "k", "a" } }, { node ("L2", { { "k", "b" } },
                                                { node ("L3", { { "k", "c" }, { "p", 3 } }, { level4 (4), node ("L5", { { "k", "new" } }) }) }) }) });

    // L1, L2 and L3 use up the three levels. L3 still takes its properties and new children, but
    // the matched L4 inside it is not entered.
    tsy::PresetManager::mergeTreeInto (source, target, 3);

    const auto level3 = target.getChild (0).getChild (0).getChild (0);
    EXPECT_EQ ((int) level3["p"], 3);
    // The matched L4 is not duplicated and L5 is added, which makes two.
    ASSERT_EQ (level3.getNumChildren(), 2);
    EXPECT_EQ ((int) level3.getChild (0)["p"], 0) << "matched below the depth: left unchanged";
    EXPECT_EQ (level3.getChild (1)["k"].toString(), "new") << "unmatched below the depth: appended";
}
