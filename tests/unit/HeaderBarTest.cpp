/*
 * Drives the editor's header through a real processor and main panel, with preset files written to
 * a temporary home. Presets are loaded by index into one list: Initialize at 0, then the factory
 * presets, then the user's. The manager's index and flags change at once, while the label and the
 * painted bars are checked only after the message loop has run, so a test must flush or dispatch
 * messages before it looks at them. Layout is checked in pixels and painting through snapshots,
 * which both depend on the panel size the fixture sets.
 */
#include <gtest/gtest.h>

#include "MessageLoopSupport.h"
#include "TemporaryHome.h"
#include "core/TravulonProcessor.h"
#include "editor/EditorSupport.h"
#include "editor/MainPanel.h"
#include "services/ApplicationFolders.h"
#include "services/ProductInfo.h"

namespace
{
using Rect = juce::Rectangle<int>;

// An editor's main panel over a processor whose preset folders lie in a
// temporary home folder.
struct HeaderFixture
{
    // Must stay the first member: the temporary home is then in place before the processor is
    // built and goes away only after panel and processor are destroyed.
    testing_support::TemporaryHome home;
    trv::TravulonProcessor processor;
    trv::gui::MainPanel panel { processor };
    trv::PresetManager& presets = processor.engine.presetManager;
    trv::gui::PresetPanel& presetPanel = panel.headerBar.presetPanel;

    // The size triggers the layout; the bounds and pixel positions in the tests below hold for a
    // width of 1600.
    HeaderFixture() { panel.setSize (1600, 1000); }

    // Numbers the presets from 1, so a count of 2 with the prefix "User " gives "User 1" and "User
    // 2". A count of 0 still creates the folder, empty.
    static void writePresets (const juce::File& folder, const char* prefix, int count)
    {
        folder.createDirectory();
        for (int i = 0; i < count; ++i)
        {
            const auto name = prefix + juce::String (i + 1);
            juce::ValueTree tree ("TRAVULON_PARAMS");
            tree.setProperty ("preset_name", name, nullptr);
            tree.appendChild (juce::ValueTree ("TRAVULON_CONFIG"), nullptr);
            ASSERT_TRUE (tree.createXml()->writeTo (folder.getChildFile (name + ".trvpreset")));
        }
    }

    // Fills the library: factory presets, then user presets or no user folder.
    void fillLibrary (int factoryCount, int userCount)
    {
        // The folders come from the same product info the application uses, so the files land
        // where the preset manager looks for them.
        const auto& info = trv::getProductInfo();
        writePresets (tsy::getAppDataFolder (info, "Presets"), "Factory ", factoryCount);
        const auto userFolder = tsy::getDocumentsFolder (info, "Presets");
        // A negative count stands for a missing folder, which is a different case from the
        // existing but empty folder that 0 leaves.
        if (userCount < 0)
            ASSERT_TRUE (userFolder.deleteRecursively());
        else
            writePresets (userFolder, "User ", userCount);
        // The files were written after the manager was built, so it has to read the folders again
        // before an index can refer to them.
        presets.updatePresetLists (juce::dontSendNotification);
    }
};
} // namespace

TEST (PresetPanel, StepsThroughTheLibraryWithWrapAround)
{
    // The list has one entry more than the files, for Initialize. With 1 factory and 2 user
    // presets the indices are 0 to 3, so going back from no preset (-1) lands on 3 and going
    // forward on 0.
    struct Case
    {
        const char* what;
        int factoryCount, userCount; // userCount -1: no user folder
        int start;                   // -1: no current preset
        bool next;
        int expected;
    };
    const Case cases[] = {
        { "only Initialize, previous", 0, 0, 0, false, 0 },
        { "only Initialize, next", 0, 0, 0, true, 0 },
        { "two presets, next from 0", 0, 1, 0, true, 1 },
        { "two presets, next wraps", 0, 1, 1, true, 0 },
        { "two presets, previous wraps", 0, 1, 0, false, 1 },
        { "two presets, previous from 1", 0, 1, 1, false, 0 },
        { "no user folder, previous reaches the last factory preset", 2, -1, 0, false, 2 },
        { "no user folder, next from the last factory preset", 2, -1, 2, true, 0 },
        { "no current preset, previous", 1, 2, -1, false, 3 },
        { "no current preset, next", 1, 2, -1, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new fixture for each case, so that no files or current preset carry over from the case
        // before.
        HeaderFixture f;
        f.fillLibrary (c.factoryCount, c.userCount);
        ASSERT_EQ (f.presets.getCurrentPresetIndex(), -1);
        if (c.start >= 0)
        {
            f.presets.loadPreset (c.start);
            ASSERT_EQ (f.presets.getCurrentPresetIndex(), c.start);
        }

        if (c.next)
            f.presetPanel.loadNextPreset();
        else
            f.presetPanel.loadPreviousPreset();
        EXPECT_EQ (f.presets.getCurrentPresetIndex(), c.expected);
        testing_support::flushMessages();
        EXPECT_EQ (f.presetPanel.presetNameLabel.getText(), f.presets.getCurrentPresetName());
    }
}

TEST (PresetPanel, LabelFollowsLoadsAndEditsMadeElsewhere)
{
    HeaderFixture f;
    f.fillLibrary (0, 2);

    // A load the bar did not start, as from the host's program list.
    f.presets.loadPreset (2);
    testing_support::flushMessages();
    EXPECT_EQ (f.presetPanel.presetNameLabel.getText(), "User 2");

    // An edit of a parameter marks the shown preset as modified.
    auto* scale = f.processor.engine.getParameterState().getParameter ("scale");
    // Picks a value on the far side of the middle, so the parameter moves by at least 0.4 wherever
    // it stood and the edit cannot be a change to the same value.
    scale->setValueNotifyingHost (scale->getValue() < 0.5f ? 0.9f : 0.1f);
    // The parameter state reaches its tree on a timer that slows down to
    // half a second while nothing changes.
    testing_support::dispatchUntil ([&] { return f.presetPanel.presetNameLabel.getText() == "User 2 (*)"; });
    EXPECT_EQ (f.presetPanel.presetNameLabel.getText(), "User 2 (*)");
}

TEST (HeaderBar, LaysOutButtonsAndPresetBar)
{
    HeaderFixture f;
    auto& header = f.panel.headerBar;
    // The four buttons are 53 wide and stacked from the right edge: 1600 - 53 = 1547 for the last,
    // 1388 for the first. The preset bar is 740 by 43 and centred: (1600 - 740) / 2 = 430 across,
    // (71 - 43) / 2 = 14 down.
    ASSERT_EQ (header.getBounds(), Rect (0, 0, 1600, 71));
    EXPECT_EQ (header.undoButton->getBounds(), Rect (1388, 0, 53, 71));
    EXPECT_EQ (header.redoButton->getBounds(), Rect (1441, 0, 53, 71));
    EXPECT_EQ (header.settingsButton->getBounds(), Rect (1494, 0, 53, 71));
    EXPECT_EQ (header.aboutButton->getBounds(), Rect (1547, 0, 53, 71));
    EXPECT_EQ (header.presetPanel.getBounds(), Rect (430, 14, 740, 43));
    EXPECT_EQ (header.aboutButton->getName(), "about");
    EXPECT_EQ (header.undoButton->getEdgeIndent(), 16);

    // These bounds are relative to the bar. A margin of 5 leaves 43 - 10 = 33 pixels of height,
    // and the 27-pixel buttons are centred in it, 3 pixels further down. The label takes what
    // remains between the two groups of buttons.
    auto& bar = f.presetPanel;
    EXPECT_EQ (bar.prevButton->getBounds(), Rect (5, 5, 38, 33));
    EXPECT_EQ (bar.nextButton->getBounds(), Rect (43, 5, 38, 33));
    EXPECT_EQ (bar.flagBarsArea, Rect (721, 5, 14, 33));
    EXPECT_EQ (bar.lockButton->getBounds(), Rect (691, 8, 27, 27));
    EXPECT_EQ (bar.saveButton->getBounds(), Rect (658, 8, 27, 27));
    EXPECT_EQ (bar.presetNameLabel.getBounds(), Rect (86, 5, 564, 33));
    EXPECT_EQ (bar.presetNameLabel.getText(), "No Preset");

    // Narrow: the leftmost buttons run out of room, the preset bar has none.
    header.setSize (120, 71);
    // Room is given out from the right: two buttons use 106 of the 120 pixels, the third gets the
    // remaining 14 and the fourth nothing.
    EXPECT_EQ (header.aboutButton->getBounds(), Rect (67, 0, 53, 71));
    EXPECT_EQ (header.settingsButton->getBounds(), Rect (14, 0, 53, 71));
    EXPECT_EQ (header.redoButton->getBounds(), Rect (0, 0, 14, 71));
    EXPECT_EQ (header.undoButton->getWidth(), 0);
    EXPECT_EQ (header.presetPanel.getWidth(), 0);

    // A bar 10 pixels high leaves nothing any height.
    bar.setSize (300, 10);
    for (juce::Component* child : { (juce::Component*) bar.prevButton.get(), (juce::Component*) bar.nextButton.get(),
                                    (juce::Component*) bar.saveButton.get(), (juce::Component*) bar.lockButton.get(),
                                    (juce::Component*) &bar.presetNameLabel })
        EXPECT_EQ (child->getHeight(), 0) << child->getName();
    EXPECT_EQ (bar.flagBarsArea.getHeight(), 0);
}

TEST (HeaderBar, PaintsTheBottomLineAndItsButtonsActOnProcessorAndPanel)
{
    HeaderFixture f;
    auto& header = f.panel.headerBar;
    const auto image = header.createComponentSnapshot (header.getLocalBounds(), false);
    // Row 70 is the last of the header's 71 rows, and lies below the preset bar, which ends at 57.
    EXPECT_EQ (image.getPixelAt (800, 70), trv::gui::paletteColour (f.processor, 18));

    auto* parameter = f.processor.parameters.getParameter ("scale");
    const auto before = parameter->getValue();
    // Starts a separate undo step, so that the undo button takes back this change alone.
    f.processor.undoManager.beginNewTransaction();
    parameter->setValueNotifyingHost (0.75f);
    // Read back instead of assuming 0.75, since a parameter may snap to the steps of its range.
    const auto after = parameter->getValue();
    f.processor.parameters.copyState(); // writes the change into the tree, where the undo manager sees it
    header.undoButton->onClick();
    EXPECT_FLOAT_EQ (parameter->getValue(), before);
    header.redoButton->onClick();
    EXPECT_FLOAT_EQ (parameter->getValue(), after);
    EXPECT_EQ (header.settingsButton->onClick, nullptr);

    ASSERT_FALSE (f.panel.aboutPanel.isVisible());
    header.aboutButton->onClick();
    EXPECT_TRUE (f.panel.aboutPanel.isVisible());
    // The last child is drawn in front, so the about panel must come after its siblings to cover
    // them.
    EXPECT_EQ (f.panel.getChildComponent (f.panel.getNumChildComponents() - 1), &f.panel.aboutPanel);
}

TEST (PresetPanel, LockMenuTogglesFlagsAndTheirBars)
{
    HeaderFixture f;
    // Samples the middle of a bar: x = 721 + 7, and the 33 pixels of height split into three bands
    // of 11 from y = 5, giving y = 10, 21 and 32.
    const auto barColour = [&] (int bar) {
        const auto image = f.presetPanel.createComponentSnapshot (f.presetPanel.getLocalBounds(), false);
        return image.getPixelAt (728, 10 + 11 * bar);
    };
    const auto colour = [&] (int entry) { return trv::gui::paletteColour (f.processor, entry); };
    // Builds the menu anew on each call, because the ticks are set when it is created.
    const auto menuState = [&] {
        std::vector<std::pair<juce::String, bool>> items;
        const auto menu = f.presetPanel.createLockMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.emplace_back (it.getItem().text, it.getItem().isTicked);
        return items;
    };
    using Items = std::vector<std::pair<juce::String, bool>>;

    // With a flag on, its bar has its own colour (entries 9, 11 and 13); with the flag off, it has
    // entry 1.
    EXPECT_EQ (menuState(), (Items { { "World Setup", true }, { "Path", true }, { "Effects", true } }));
    EXPECT_EQ (barColour (0), colour (9));
    EXPECT_EQ (barColour (1), colour (11));
    EXPECT_EQ (barColour (2), colour (13));

    // Choosing "Path" in the menu turns only the middle bar off.
    const auto menu = f.presetPanel.createLockMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next() && it.getItem().text != "Path") {}
    // Runs the item's action directly, so no menu window has to open.
    it.getItem().action();
    EXPECT_FALSE (f.presets.includePath);
    EXPECT_TRUE (f.presets.includeParameters && f.presets.includeEffects);
    testing_support::flushMessages();
    EXPECT_EQ (barColour (0), colour (9));
    EXPECT_EQ (barColour (1), colour (1));
    EXPECT_EQ (barColour (2), colour (13));
    EXPECT_EQ (menuState(), (Items { { "World Setup", true }, { "Path", false }, { "Effects", true } }));

    // The path flag was off from the menu choice, so this toggle turns it on again while the other
    // two go off.
    f.presetPanel.toggleIncludeParameters();
    f.presetPanel.toggleIncludeEffects();
    f.presetPanel.toggleIncludePath();
    testing_support::flushMessages();
    EXPECT_EQ (barColour (0), colour (1));
    EXPECT_EQ (barColour (1), colour (11));
    EXPECT_EQ (barColour (2), colour (1));
}
