/*
 * Drives the save dialog through a real processor and main panel, from opening it to the file on
 * disk. The fixture opens the dialog in its constructor; the tests type and click through helpers
 * that also run the message loop, because the controls report their changes asynchronously. A
 * successful save closes the dialog, so an empty overlay stands for success and a status text for
 * failure. The last test sends a long list of names through both the dialog and the library and
 * expects the same answer from each.
 */
#include <gtest/gtest.h>

#include "MessageLoopSupport.h"
#include "TemporaryHome.h"
#include "core/TravulonProcessor.h"
#include "editor/MainPanel.h"
#include "editor/PresetSavePanel.h"
#include "services/ApplicationFolders.h"
#include "services/ProductInfo.h"

namespace
{
using Rect = juce::Rectangle<int>;

// The save dialog as the preset bar opens it, over a 1600 x 1000 main panel,
// with the preset folders in a temporary home folder.
struct SaveDialogFixture : ::testing::Test
{
    // Declared first so that the home is in place before the processor is built, and destroyed
    // last, after everything that uses it.
    testing_support::TemporaryHome home;
    trv::TravulonProcessor processor;
    trv::gui::MainPanel panel { processor };
    // Refers to the processor's own library, so changes made by the dialog show here and the other
    // way round.
    trv::PresetManager& presets = processor.engine.presetManager;
    juce::File userFolder = tsy::getDocumentsFolder (trv::getProductInfo(), "Presets");

    SaveDialogFixture()
    {
        // The size is set before the dialog opens, so it is laid out over the full 1600 x 1000.
        panel.setSize (1600, 1000);
        panel.headerBar.presetPanel.showSavePanel();
    }

    trv::gui::PresetSavePanel* dialog() const
    {
        // Null when the overlay is empty or shows something else. Ask again after any step that
        // may close the dialog instead of keeping the old pointer.
        return dynamic_cast<trv::gui::PresetSavePanel*> (panel.overlayManager.content.get());
    }

    // Edits as typing does: the editor reports the change asynchronously.
    static void type (juce::TextEditor& editor, const juce::String& text)
    {
        editor.setText (text);
        // Without this the button state and status text would still be those from before the edit.
        testing_support::flushMessages();
    }

    void clickSave()
    {
        // triggerClick only posts the click, so the flush is what makes the save happen before the
        // helper returns. The dialog must be open.
        dialog()->saveButton.triggerClick();
        testing_support::flushMessages();
    }

    // The order is parameters, path, effects, and the comparisons below rely on it.
    std::array<bool, 3> flags() const { return { presets.includeParameters, presets.includePath, presets.includeEffects }; }
};
} // namespace

TEST_F (SaveDialogFixture, OpensOverThePanelAndEnablesSaveForANameAndAFolder)
{
    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->getBounds(), Rect (0, 0, 1600, 1000));
    // The fields share a column from x = 500 to 1100. The save button ends there too, at 1000 +
    // 100, while the folder field stops at 985.
    EXPECT_EQ (d->nameEditor.getBounds(), Rect (500, 420, 600, 40));
    EXPECT_EQ (d->saveButton.getBounds(), Rect (1000, 490, 100, 40));
    EXPECT_EQ (d->folderEditor.getBounds(), Rect (500, 560, 485, 40));
    EXPECT_EQ (d->statusLabel.getBounds(), Rect (500, 630, 600, 30));
    EXPECT_EQ (d->folderEditor.getText(), userFolder.getFullPathName());
    EXPECT_EQ (d->pathToggle.getName(), "preset_lock_path");
    EXPECT_EQ (d->pathToggle.getButtonText(), "Path");
    // The folder is filled in already, so the empty name alone keeps the button off.
    EXPECT_FALSE (d->saveButton.isEnabled());

    type (d->nameEditor, "Lead");
    EXPECT_TRUE (d->saveButton.isEnabled());
    // Each field is emptied in turn while the other is filled, which shows that both are needed.
    type (d->folderEditor, "");
    EXPECT_FALSE (d->saveButton.isEnabled());
    type (d->folderEditor, userFolder.getFullPathName());
    EXPECT_TRUE (d->saveButton.isEnabled());
    type (d->nameEditor, "");
    EXPECT_FALSE (d->saveButton.isEnabled());
}

TEST_F (SaveDialogFixture, SaveWritesTheFileMakesItCurrentAndCloses)
{
    // A file of that name is there already and gets replaced.
    const auto file = userFolder.getChildFile ("My.Preset.trvpreset");
    // Needed before the older file can be written.
    ASSERT_TRUE (userFolder.createDirectory());
    ASSERT_TRUE (file.replaceWithText ("an older preset"));

    // A name with a dot keeps it: the extension is added, not swapped in.
    type (dialog()->nameEditor, "My.Preset");
    clickSave();

    EXPECT_EQ (dialog(), nullptr);
    ASSERT_TRUE (file.existsAsFile());
    // This is where the preset would land if ".Preset" were replaced as an extension.
    EXPECT_FALSE (userFolder.getChildFile ("My.trvpreset").exists());

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TRAVULON_PARAMS");
    const int n = xml->getNumAttributes();
    // Stops the test here on any other count, so the loop below reads existing attributes only.
    ASSERT_EQ (n, 3);
    const std::pair<const char*, const char*> expected[] = { { "preset_version", "0.9.0" },
                                                             { "product_name", "Travulon" },
                                                             { "preset_name", "My.Preset" } };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (xml->getAttributeName (i), expected[i].first);
        EXPECT_EQ (xml->getAttributeValue (i), expected[i].second);
    }
    // Compares the start only, because a modified mark may follow the name.
    EXPECT_TRUE (presets.getCurrentPresetName().startsWith ("My.Preset"));
    // It is the only file in the user folder, so it has the first user id.
    EXPECT_EQ (presets.getCurrentPresetIndex(), presets.getFirstUserPresetIndex());
    EXPECT_EQ (panel.headerBar.presetPanel.presetNameLabel.getText(), presets.getCurrentPresetName());
}

TEST_F (SaveDialogFixture, TogglesChooseWhatIsSavedButLeaveTheFlagsAlone)
{
    auto* d = dialog();
    // The toggles start from the library's include flags, which are all on at first.
    EXPECT_TRUE (d->settingsToggle.getToggleState() && d->pathToggle.getToggleState() && d->effectsToggle.getToggleState());
    for (auto* toggle : { &d->settingsToggle, &d->pathToggle, &d->effectsToggle })
        toggle->setToggleState (false, juce::dontSendNotification);
    type (d->nameEditor, "Bare");
    clickSave();

    // The toggles count for this one save. The library's flags are as before once it is done.
    EXPECT_EQ (flags(), (std::array<bool, 3> { true, true, true }));
    const auto xml = juce::parseXML (userFolder.getChildFile ("Bare.trvpreset"));
    ASSERT_NE (xml, nullptr);
    // Without the parameters the root is no longer the parameter tree, so its tag differs from
    // that of a full save.
    EXPECT_EQ (xml->getTagName(), "trvpreset");
    EXPECT_EQ (xml->getNumAttributes(), 3);
    // Only the empty holder of the parts is left, which loading needs.
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildElement (0)->getNumChildElements(), 0);
}

TEST_F (SaveDialogFixture, FailedSavesShowTheTargetAndKeepTheDialogOpen)
{
    struct Case
    {
        const char* what;
        juce::String folder, name;
        juce::String shownPath, reason;
        // True where the attempt gets as far as writing the file, so that the library logs the
        // failure.
        bool logged;
    };
    // Never created, so writing into it fails.
    const auto missing = home.getFolder().getChildFile ("missing");
    // The first case passes the dialog's checks and fails on disk. The other two are refused
    // earlier, with a reason in brackets and no log line.
    const Case cases[] = {
        { "missing folder", missing.getFullPathName(), "X", missing.getChildFile ("X.trvpreset").getFullPathName(), {}, true },
        { "relative folder", "Presets", "X", "Presets/X.trvpreset", " (the folder is not a full path)", false },
        { "name leaving the folder", userFolder.getFullPathName(), "../X", userFolder.getSiblingFile ("X.trvpreset").getFullPathName(),
          " (a name cannot hold a folder separator)", false },
    };

    // Set against the toggle, which is switched on below. A dialog that simply turned every flag
    // back on would then be noticed.
    presets.includePath = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The log file grows across the cases, so its length before the click marks where the new
        // text starts.
        const auto logBefore = processor.logger->getLogFile().loadFileAsString();
        auto* d = dialog();
        ASSERT_NE (d, nullptr);
        type (d->folderEditor, c.folder);
        type (d->nameEditor, c.name);
        d->pathToggle.setToggleState (true, juce::dontSendNotification);
        clickSave();

        // The very same dialog must still be open, not a new one in its place.
        ASSERT_EQ (dialog(), d);
        EXPECT_EQ (d->statusLabel.getText(), "Could not save preset: \"" + c.shownPath + "\"" + c.reason);
        // The path flag is false again although this save ran with its toggle on.
        EXPECT_EQ (flags(), (std::array<bool, 3> { true, false, true }));
        const auto logged = processor.logger->getLogFile().loadFileAsString().substring (logBefore.length());
        EXPECT_EQ (logged.contains ("FAULT"), c.logged) << logged;
        if (c.logged)
            EXPECT_TRUE (logged.contains ("Could not write fileToLoad file [" + c.shownPath + "]")) << logged;
        // These two places are checked in every case for a file that slipped out of the chosen
        // folder.
        EXPECT_FALSE (home.getFolder().getChildFile ("X.trvpreset").exists());
        EXPECT_FALSE (userFolder.getParentDirectory().getChildFile ("X.trvpreset").exists());

        // The next edit clears the message.
        type (d->nameEditor, "Y");
        EXPECT_TRUE (d->statusLabel.getText().isEmpty());
    }
}

TEST_F (SaveDialogFixture, ClickOnItsSurfaceClosesWithoutSaving)
{
    auto* d = dialog();
    type (d->nameEditor, "Never");
    // Hands the dialog a made-up release. For a drag the press lies 50 pixels to the left of it
    // and the event is flagged as moved.
    const auto release = [&] (juce::Point<float> at, bool dragged) {
        d->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                      0.0f, d, d, juce::Time::getCurrentTime(), dragged ? at.translated (-50, 0) : at,
                                      juce::Time::getCurrentTime(), 1, dragged));
    };

    release ({ 800.0f, 380.0f }, true); // the end of a drag keeps it open
    ASSERT_EQ (dialog(), d);

    release ({ 800.0f, 380.0f }, false); // the title area
    EXPECT_EQ (dialog(), nullptr);
    // The name and folder were both valid, so a save would have left this file.
    EXPECT_FALSE (userFolder.getChildFile ("Never.trvpreset").exists());
    EXPECT_EQ (flags(), (std::array<bool, 3> { true, true, true }));
}

TEST_F (SaveDialogFixture, AChosenFolderFillsTheFieldAndOthersAreIgnored)
{
    auto* d = dialog();
    const auto chosen = home.getFolder().getChildFile ("Chosen");
    ASSERT_TRUE (chosen.createDirectory());
    // It exists but is not a folder, so it must be ignored like a missing one.
    const auto file = chosen.getChildFile ("file.txt");
    ASSERT_TRUE (file.replaceWithText ("x"));

    // With the folder field cleared, Save waits for a folder to come back.
    type (d->nameEditor, "Lead");
    type (d->folderEditor, "");
    ASSERT_FALSE (d->saveButton.isEnabled());

    // An empty file object, a plain file and a folder that does not exist: none of them may change
    // the field or wake the button.
    for (const auto& ignored : { juce::File(), file, chosen.getChildFile ("missing") })
    {
        SCOPED_TRACE (ignored.getFullPathName());
        d->applyChosenFolder (ignored);
        EXPECT_EQ (d->folderEditor.getText(), "");
        EXPECT_FALSE (d->saveButton.isEnabled());
    }

    // Placed by hand, so that the check below can show that choosing a folder clears an old
    // message.
    d->statusLabel.setText ("Could not save preset: \"x\"", juce::dontSendNotification);
    d->applyChosenFolder (chosen);
    // No flush comes before these checks: the chosen folder has to update the text, button and
    // message at once.
    EXPECT_EQ (d->folderEditor.getText(), chosen.getFullPathName());
    EXPECT_TRUE (d->saveButton.isEnabled());
    EXPECT_TRUE (d->statusLabel.getText().isEmpty());
}

namespace
{
#if JUCE_WINDOWS
// Decides whether a lone backslash is an acceptable name: refused where it separates folders, an
// ordinary character elsewhere.
constexpr bool backslashSeparates = true;
#else
constexpr bool backslashSeparates = false;
#endif

// The longest file name the folder's file system takes, found by trying.
int longestFileNameIn (const juce::File& folder)
{
    int longest = 0;
    for (int length = 1; length <= 1024; ++length)
    {
        // The probe letter takes one byte, so the length found can be used as a count of bytes.
        const auto probe = folder.getChildFile (juce::String::repeatedString ("n", length));
        // Lengths are tried upwards and the first failure ends the search. The result is 0 if not
        // even one letter works.
        if (! probe.create().wasOk())
            break;
        // Removed at once, so the folder is left as it was found.
        probe.deleteFile();
        longest = length;
    }
    return longest;
}

// Every file below the folder, with its size.
juce::StringArray contentsOf (const juce::File& folder)
{
    juce::StringArray found;
    // Folders are included as well as files, so a stray new folder also shows up in the
    // comparison.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        found.add (entry.getFile().getFullPathName() + " " + juce::String (entry.getFileSize()));
    // The order of a directory listing is not fixed, so both snapshots are sorted before they are
    // compared.
    found.sort (false);
    return found;
}
} // namespace

// A name is saved as it is - listed, and loaded back under the same name - or
// refused with a reason before anything is written, through the dialog and
// through the library alike. Control characters are refused: they cannot be
// shown, and Windows keeps none in a file name. A preset file is written through a temporary
// sibling 13 bytes longer, so that must fit the file system's limit too.
TEST_F (SaveDialogFixture, NamesLandListAndLoadBackOrAreRefusedBeforeAnythingIsWritten)
{
    ASSERT_TRUE (userFolder.createDirectory());
    // The pattern stands for the temporary file's ending, 23 bytes. With a limit of 255 the
    // longest name is 232 bytes: 242 with the extension and exactly 255 while being written.
    const auto longest = longestFileNameIn (userFolder) - (int) std::strlen ("_temp00000000.trvpreset");
    // Guards the length cases: a tiny or failed measurement would make them meaningless.
    ASSERT_GT (longest, 100);

    // The second value tells whether the name is accepted. "." and ".." are fine because the
    // extension turns them into ordinary file names. With a longest name of 232, the two-byte case
    // has 117 characters, which is 234 bytes and too many.
    std::vector<std::pair<juce::String, bool>> names {
        { "~x", true }, { ".", true }, { "..", true }, { "/", false }, { "a/b", false }, { "\\", ! backslashSeparates },
        { juce::String::charToString (0xfffe), true }, { juce::String::charToString (0xffff), true },
        { juce::CharPointer_UTF8 ("Lead \xf0\x9f\x8e\xb9"), true },
        { juce::CharPointer_UTF8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd9\x84\xd8\xad\xd9\x86"), true },
        { juce::String::repeatedString ("b", 255), false },
        { juce::String::repeatedString ("c", longest), true },
        { juce::String::repeatedString ("d", longest + 1), false },
        // Two bytes a character: the bound counts bytes.
        { juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), longest / 2 + 1), false },
    };
    // Adds 31 names, for the characters 1 to 31. Zero is left out because it would end the string.
    for (juce::juce_wchar c = 1; c < 32; ++c)
        names.push_back ({ "a" + juce::String::charToString (c) + "b", false });

    auto& bar = panel.headerBar.presetPanel;
    // Both routes get the same list, so a rule kept by the dialog alone would fail in the second
    // pass.
    for (const bool throughTheDialog : { true, false })
        for (const auto& [name, accepted] : names)
        {
            SCOPED_TRACE (juce::String (throughTheDialog ? "dialog: " : "library: ") + name + " (" + juce::String (name.length()) + " characters)");
            // A file can hold no separator in its name: those names are the
            // dialog's. JUCE's text layout reads past its buffer on U+001C to
            // U+001E: no text editor is given them.
            if (throughTheDialog ? name.containsAnyOf ("\x1c\x1d\x1e") : name.contains ("/"))
                continue;
            // Every name starts with an empty folder, so an accepted preset is the only file and
            // gets the first user id.
            userFolder.deleteRecursively();
            ASSERT_TRUE (userFolder.createDirectory());
            // The folder and its parent, where a name leaving the folder would land.
            const auto documents = userFolder.getParentDirectory();
            const auto before = contentsOf (documents);

            bool saved = false;
            if (throughTheDialog)
            {
                // An accepted name closed the dialog and it has to be reopened. A refused one left
                // it open, and it is used again.
                if (dialog() == nullptr)
                    bar.showSavePanel();
                auto* d = dialog();
                ASSERT_NE (d, nullptr);
                type (d->nameEditor, name);
                // Makes sure that the editor passes the name on unchanged, so that the result
                // below is about this very name.
                ASSERT_EQ (d->nameEditor.getText(), name);
                clickSave();
                saved = dialog() == nullptr;
                // A refusal has to give its reason, which the status text puts in brackets.
                if (! saved)
                    EXPECT_TRUE (d->statusLabel.getText().contains ("(")) << d->statusLabel.getText();
            }
            else
            {
                // Joined as text because getChildFile would resolve a name such as ".." to another
                // folder. The extension is left for savePreset to add.
                saved = presets.savePreset (juce::File (userFolder.getFullPathName() + "/" + name));
            }

            EXPECT_EQ (saved, accepted);
            if (! accepted)
            {
                // Same names and sizes as before, so nothing was created, replaced or left behind.
                EXPECT_EQ (contentsOf (documents), before);
                continue;
            }

            const auto files = userFolder.findChildFiles (juce::File::findFiles, false);
            // Exactly one file also means that the temporary sibling is gone.
            ASSERT_EQ (files.size(), 1);
            EXPECT_EQ (files[0].getFileName(), name + ".trvpreset");
            const auto id = presets.getCurrentPresetIndex();
            EXPECT_EQ (id, presets.getFirstUserPresetIndex());
            EXPECT_EQ (presets.getPresetName (id), name);

            // Away from it and back through the preset bar.
            for (auto* button : { bar.prevButton.get(), bar.nextButton.get() })
            {
                button->triggerClick();
                testing_support::flushMessages();
                // Checked after the first click only, so that the return below cannot pass without
                // having left the preset.
                if (button == bar.prevButton.get())
                    ASSERT_NE (presets.getCurrentPresetIndex(), id);
            }
            EXPECT_EQ (presets.getCurrentPresetIndex(), id);
            // An exact match, with no "(*)": loading the preset cleared the modified flag.
            EXPECT_EQ (presets.getCurrentPresetName(), name);
            EXPECT_EQ (bar.presetNameLabel.getText(), name);
        }
}
