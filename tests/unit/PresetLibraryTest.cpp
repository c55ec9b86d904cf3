/*
 * Checks how the library turns folders into a numbered preset list and how saving changes files,
 * list and selection. Most tests write files, build the library and compare the list as text, so
 * order, nesting and ids are checked together. Id 0 is the built-in Initialize entry; factory
 * presets are numbered next and user presets after them. The save tests also read the written file
 * back and count the callbacks.
 */
#include "PresetLibraryFixture.h"

using testing_support::PresetLibraryTest;

namespace
{
// The tree's nodes as "type:name=id" lines, depth first, for comparing whole lists.
juce::StringArray describe (const juce::ValueTree& node)
{
    juce::StringArray lines;
    std::function<void (const juce::ValueTree&, int)> visit = [&] (const juce::ValueTree& n, int depth)
    {
        auto line = juce::String::repeatedString ("  ", depth) + n.getType().toString();
        // The root has neither a folder name nor a preset name, so its line is just the type. A
        // preset two levels down reads "    preset_data:Airy=1".
        if (n.hasProperty ("preset_folder_name"))
            line << ":" << n["preset_folder_name"].toString();
        if (n.hasProperty ("preset_name"))
            line << ":" << n["preset_name"].toString() << "=" << n["preset_id"].toString();
        lines.add (line);
        for (const auto& child : n)
            visit (child, depth + 1);
    };
    visit (node, 0);
    return lines;
}
} // namespace

TEST_F (PresetLibraryTest, EmptyFoldersHoldOnlyInitialize)
{
    // Only the factory folder is made here, so the user folder checked below must come from
    // building the library.
    factoryFolder.createDirectory();
    auto& library = makeManager();

    EXPECT_TRUE (userFolder.isDirectory()) << "the user folder is created when missing";
    EXPECT_EQ (describe (library.getPresetList()),
               juce::StringArray ("preset_list", "  factory_folder:Factory", "    preset_data:Initialize=0"));
    // With no user presets this is the id the first one would get: Initialize holds 0, so 1.
    EXPECT_EQ (library.getFirstUserPresetIndex(), 1);
    EXPECT_EQ (library.getUserPresetCount(), 0);
    EXPECT_EQ (library.getCurrentPresetIndex(), -1);

    // A user folder removed later is reported as missing on the next scan.
    userFolder.deleteRecursively();
    // A missing folder gives -1, which sets it apart from the 0 of an empty one. The scan during
    // construction came before the counter was attached, so this rescan is the first one counted.
    library.updatePresetLists (juce::sendNotification);
    EXPECT_EQ (library.getUserPresetCount(), -1);
    EXPECT_EQ (callbacks.listChanged, 1);
}

TEST_F (PresetLibraryTest, IdsFollowFoldersAndSubFoldersInNameOrder)
{
    // Sorted as users read names, not by character codes ("B" < "a").
    writePreset (factoryFolder.getChildFile ("B.trvpreset"), "Bright");
    writePreset (factoryFolder.getChildFile ("a.trvpreset"), "Airy");
    writePreset (factoryFolder.getChildFile ("Pads/Warm.trvpreset"), "Warm");
    // User ids carry on from the last factory id, so Mine gets 4 after Warm's 3.
    writePreset (userFolder.getChildFile ("Mine.trvpreset"), "Mine");
    // The folder is listed as "My": the part from the dot on is dropped from the shown name.
    writePreset (userFolder.getChildFile ("My.Presets/Deep.trvpreset"), "Deep");

    auto& library = makeManager();

    // Presets lying directly in a folder are numbered before those in its subfolders, which is why
    // Bright gets 2 and Warm 3. Initialize comes first although it has no file.
    EXPECT_EQ (describe (library.getPresetList()),
               juce::StringArray ({ "preset_list",
                                    "  factory_folder:Factory",
                                    "    preset_data:Initialize=0",
                                    "    preset_data:Airy=1",
                                    "    preset_data:Bright=2",
                                    "    factory_folder:Pads",
                                    "      preset_data:Warm=3",
                                    "  user_folder:User",
                                    "    preset_data:Mine=4",
                                    "    user_folder:My",
                                    "      preset_data:Deep=5" }));
    EXPECT_EQ (library.getFirstUserPresetIndex(), 4);
    EXPECT_EQ (library.getUserPresetCount(), 2);

    // Child 0 of the list is the factory folder, and its child 0 is Initialize, so Airy is child
    // 1.
    const auto airy = library.getPresetList().getChild (0).getChild (1);
    EXPECT_EQ (airy["preset_file_path"].toString(), factoryFolder.getChildFile ("a.trvpreset").getFullPathName());
}

TEST_F (PresetLibraryTest, OnlyValidFilesWithThePresetExtensionGetIds)
{
    // Each rejected file fails for one reason: a wrong last extension, no preset name, text that
    // is not XML, or valid content under another extension.
    writePreset (userFolder.getChildFile ("a.trvpreset.bak"), "Backup");
    writePreset (userFolder.getChildFile ("b.trvpreset"), "");
    userFolder.getChildFile ("c.trvpreset").replaceWithText ("not a preset <");
    writePreset (userFolder.getChildFile ("d.trvpreset"), "Kept");
    // Made on a system where the case of an extension does not matter.
    writePreset (userFolder.getChildFile ("e.TRVPRESET"), "Shouted");
    writePreset (userFolder.getChildFile ("f.xml"), "Other");
    // A subfolder without any valid preset gets no node in the list at all.
    writePreset (userFolder.getChildFile ("Empty/none.txt"), "Ignored");

    auto& library = makeManager();

    // Skipped files use up no ids: Kept and Shouted are 1 and 2 although three files sort before
    // Kept.
    EXPECT_EQ (describe (library.getPresetList().getChildWithName ("user_folder")),
               juce::StringArray ("user_folder:User", "  preset_data:Kept=1", "  preset_data:Shouted=2"));
    EXPECT_EQ (library.getUserPresetCount(), 2);
}

TEST_F (PresetLibraryTest, SubFoldersAreScannedDownToThreeLevels)
{
    // Folder c is the third level below the user folder and is still scanned. Folder d in the next
    // line is the fourth, so Four never appears.
    writePreset (userFolder.getChildFile ("a/b/c/Three.trvpreset"), "Three");
    writePreset (userFolder.getChildFile ("a/b/c/d/Four.trvpreset"), "Four");
    writePreset (userFolder.getChildFile ("b/One.trvpreset"), "One");
    // The depth is counted for each branch: having gone three levels down under a does not shorten
    // the scan under c.
    writePreset (userFolder.getChildFile ("c/x/y/Sibling.trvpreset"), "Sibling");

    auto& library = makeManager();

    EXPECT_EQ (describe (library.getPresetList().getChildWithName ("user_folder")),
               juce::StringArray ({ "user_folder:User",
                                    "  user_folder:a",
                                    "    user_folder:b",
                                    "      user_folder:c",
                                    "        preset_data:Three=1",
                                    "  user_folder:b",
                                    "    preset_data:One=2",
                                    "  user_folder:c",
                                    "    user_folder:x",
                                    "      user_folder:y",
                                    "        preset_data:Sibling=3" }));
}

TEST_F (PresetLibraryTest, SavedRootKeepsParameterValuesThenTheLibraryAttributes)
{
    // Stray root properties are dropped, a stale library attribute included,
    // so the three attributes always come last and in their order.
    processor.state.state.setProperty ("preset_name", "Stale", nullptr);
    processor.state.state.setProperty ("own", "dropped", nullptr);
    // Unlike "own", this is the id of a parameter, so the saved root keeps it.
    processor.state.state.setProperty ("scale", "7", nullptr);
    auto& library = makeManager();

    const auto file = userFolder.getChildFile ("Lead.trvpreset");
    ASSERT_TRUE (library.savePreset (file));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TRAVULON_PARAMS");
    // Compared by position below, because the order of the attributes is part of what saving
    // promises.
    const juce::StringArray expectedNames { "scale", "preset_version", "product_name", "preset_name" };
    ASSERT_EQ (xml->getNumAttributes(), expectedNames.size());
    for (int i = 0; i < expectedNames.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), expectedNames[i]);
    EXPECT_EQ (xml->getStringAttribute ("preset_version"), "0.9.0");
    EXPECT_EQ (xml->getStringAttribute ("product_name"), "Travulon");
    EXPECT_EQ (xml->getStringAttribute ("preset_name"), "Lead");
    // Dropping properties from the root must leave the PARAM children in place.
    EXPECT_EQ (xml->getNumChildElements(), 13);

    // Saving rescans and then selects the new file. It is the only user preset and there are no
    // factory files, so its id is 1.
    EXPECT_EQ (library.getCurrentPresetIndex(), 1);
    EXPECT_EQ (library.getCurrentPresetName(), "Lead (*)") << "saving does not clear the modified flag";
    EXPECT_EQ (callbacks.listChanged, 1);
    // One list announcement comes from the rescan and one state announcement from the changed
    // selection.
    EXPECT_EQ (callbacks.stateChanged, 1);
}

TEST_F (PresetLibraryTest, NameWithADotKeepsItAndLeavesOtherPresetsAlone)
{
    // This is the file that would be overwritten if ".5" were taken for an extension and swapped
    // for the preset one.
    writePreset (userFolder.getChildFile ("Pad 2.trvpreset"), "Pad 2");
    auto& library = makeManager();
    const auto before = userFolder.getChildFile ("Pad 2.trvpreset").loadFileAsString();

    // The extension is left to savePreset, which has to append it to the whole name.
    ASSERT_TRUE (library.savePreset (userFolder.getChildFile ("Pad 2.5")));

    EXPECT_EQ (userFolder.getChildFile ("Pad 2.trvpreset").loadFileAsString(), before);
    const auto saved = userFolder.getChildFile ("Pad 2.5.trvpreset");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (juce::parseXML (saved)->getStringAttribute ("preset_name"), "Pad 2.5");
    EXPECT_EQ (library.getCurrentPresetName(), "Pad 2.5 (*)");

    // A name already ending in the extension is not given a second one.
    ASSERT_TRUE (library.savePreset (userFolder.getChildFile ("Bass.TRVPRESET")));
    EXPECT_TRUE (userFolder.getChildFile ("Bass.TRVPRESET").existsAsFile());
    // The stored name is "Bass", without the extension, and the list entry found by it is the
    // selected one.
    EXPECT_EQ (idOfPresetNamed ("Bass"), library.getCurrentPresetIndex());
}

TEST_F (PresetLibraryTest, SavesThatAreNotListedOrFail)
{
    auto& library = makeManager();
    // Installed after the library is built, so the lines counted below come from the saves alone.
    testing_support::LogCapture log;

    // Outside both folders: written and rescanned, but not listed or selected.
    const auto outside = home.getFolder().getChildFile ("elsewhere/Out.trvpreset");
    // Saving does not create folders, so this one is made first. The unwritable case below leaves
    // its folder missing on purpose.
    outside.getParentDirectory().createDirectory();
    EXPECT_TRUE (library.savePreset (outside));
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_EQ (library.getCurrentPresetIndex(), -1);
    EXPECT_EQ (callbacks.listChanged, 1);

    // A file without a path is refused before any write is tried, so nothing is logged.
    EXPECT_FALSE (library.savePreset (juce::File()));
    EXPECT_TRUE (log.lines.isEmpty());

    const auto unwritable = home.getFolder().getChildFile ("missing/folder/X.trvpreset");
    EXPECT_FALSE (library.savePreset (unwritable));
    EXPECT_FALSE (unwritable.exists());
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].contains ("FAULT")) << log.lines[0];
    EXPECT_TRUE (log.lines[0].contains ("Could not write fileToLoad file [" + unwritable.getFullPathName() + "]")) << log.lines[0];
    // Still the one rescan of the save outside the folders: a failed save does not scan again.
    EXPECT_EQ (callbacks.listChanged, 1);
}
