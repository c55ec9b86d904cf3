/*
 * Shows the dialog that asks for a name, a folder and the parts to include, and has the preset
 * manager write the preset file. Save is enabled once both fields hold text; savePresetFromPanel()
 * then checks the name, saves, and either closes the dialog or shows why it stayed open. The
 * toggles start from the manager's include flags but count for this one save only. The overlay
 * manager owns the dialog, so closing it through cancel() can destroy the panel while one of its
 * own handlers is still running.
 */
#include "editor/PresetSavePanel.h"

#include "core/PresetManager.h"
#include "editor/EditorSupport.h"
#include "services/ApplicationFolders.h"
#include "services/Config.h"

namespace trv::gui
{
namespace
{
    constexpr int boxWidth = 600;
    // resized() places the children with plain numbers that fit this box: the status line starts
    // at 290, is 30 high and so ends at 320. A new box size needs new numbers there.
    constexpr int boxHeight = 320;
    constexpr int boxBorder = 13;
    constexpr float boxCorner = 10.0f;
    constexpr float saveTitleHeight = 21.0f;
    constexpr float saveTitleKerning = 0.02f;
} // namespace

PresetSavePanel::PresetSavePanel (trv::PresetManager& manager, tsy::OverlayManager& overlay)
    : presetManager (manager), overlayManager (overlay)
{
    setLookAndFeel (&editorLook);

    tsy::applyConfigToComponent (settingsToggle, catalogueRow ("preset_lock_state"));
    tsy::applyConfigToComponent (pathToggle, catalogueRow ("preset_lock_path"));
    tsy::applyConfigToComponent (effectsToggle, catalogueRow ("preset_lock_effects"));

    setupTextEditor (nameEditor);
    setupTextEditor (folderEditor);
    // The name is still empty at this point. The folder is filled in below without notification,
    // so Save stays disabled until updateSaveButton() finds text in both fields.
    saveButton.setEnabled (false);

    // Each toggle ticks in the colour of its bar in the preset bar.
    const tsy::ColourPalette palette;
    settingsToggle.setColour (juce::ToggleButton::tickColourId, palette.get (tsy::ColourPalette::teal));
    pathToggle.setColour (juce::ToggleButton::tickColourId, palette.get (tsy::ColourPalette::red));
    effectsToggle.setColour (juce::ToggleButton::tickColourId, palette.get (tsy::ColourPalette::yellow));

    // The preset folder under the user's documents is only a suggestion; the field stays editable.
    folderEditor.setText (tsy::getDocumentsFolder (presetManager.getProductInfo(), "Presets").getFullPathName(),
                          juce::dontSendNotification);

    settingsToggle.setToggleState (presetManager.includeParameters, juce::dontSendNotification);
    pathToggle.setToggleState (presetManager.includePath, juce::dontSendNotification);
    effectsToggle.setToggleState (presetManager.includeEffects, juce::dontSendNotification);

    for (auto* button : { &cancelButton, &saveButton, &browseButton })
    {
        button->setColour (juce::TextButton::textColourOffId, palette.get (tsy::ColourPalette::text));
        button->setColour (juce::TextButton::buttonColourId, palette.get (tsy::ColourPalette::darkPanel));
    }
    statusLabel.setColour (juce::Label::textColourId, palette.get (tsy::ColourPalette::text));
    statusLabel.setEditable (false);

    cancelButton.onClick = [this] { cancel(); };
    saveButton.onClick = [this] { savePresetFromPanel(); };
    browseButton.onClick = [this] { browseForFolder(); };

    for (auto* child : std::initializer_list<juce::Component*> { &nameEditor, &folderEditor, &browseButton, &statusLabel,
                                                                 &settingsToggle, &pathToggle, &effectsToggle,
                                                                 &cancelButton, &saveButton })
        addAndMakeVisible (*child);
}

PresetSavePanel::~PresetSavePanel()
{
    // JUCE expects that no component still uses a look when it is destroyed, so the panel lets go
    // of it first.
    setLookAndFeel (nullptr);
}

void PresetSavePanel::setupTextEditor (juce::TextEditor& editor)
{
    const tsy::ColourPalette palette;
    editor.setColour (juce::TextEditor::textColourId, palette.get (tsy::ColourPalette::text));
    editor.setColour (juce::TextEditor::highlightColourId, palette.get (tsy::ColourPalette::secondaryText));
    editor.setColour (juce::TextEditor::highlightedTextColourId, palette.get (tsy::ColourPalette::nearBlack));
    editor.setColour (juce::TextEditor::backgroundColourId, palette.get (tsy::ColourPalette::darkPanel));
    editor.setJustification (juce::Justification::centredLeft);
    // Both fields share this handler, since Save depends on the two together.
    editor.onTextChange = [this] { updateSaveButton(); };
}

juce::Point<int> PresetSavePanel::getBoxOrigin() const
{
    // The box is centred: in a panel of 1000 x 700 it starts at (200, 190). resized() and paint()
    // both start from this point, which keeps the frame around the children.
    return { (getWidth() - boxWidth) / 2, (getHeight() - boxHeight) / 2 };
}

void PresetSavePanel::resized()
{
    const auto [x0, y0] = getBoxOrigin();
    nameEditor.setBounds (x0, y0 + 80, 600, 40);
    settingsToggle.setBounds (x0, y0 + 150, 100, 40);
    pathToggle.setBounds (x0 + 100, y0 + 150, 100, 40);
    effectsToggle.setBounds (x0 + 200, y0 + 150, 100, 40);
    cancelButton.setBounds (x0 + 385, y0 + 150, 100, 40);
    saveButton.setBounds (x0 + 500, y0 + 150, 100, 40);
    folderEditor.setBounds (x0, y0 + 220, 485, 40);
    browseButton.setBounds (x0 + 500, y0 + 220, 100, 40);
    statusLabel.setBounds (x0, y0 + 290, 600, 30);
}

void PresetSavePanel::paint (juce::Graphics& g)
{
    const tsy::ColourPalette palette;
    // Half-transparent, so the main panel stays visible but dimmed behind the dialog. The cast
    // picks the overload that takes 0 to 255; a plain int would fit that one and the float one
    // equally well.
    g.fillAll (palette.get (tsy::ColourPalette::darkestBackground).withAlpha (static_cast<juce::uint8> (0x80)));

    const auto [x0, y0] = getBoxOrigin();
    // The frame reaches 13 px beyond the children on each side, which makes it 626 x 346.
    const auto box = juce::Rectangle<int> (x0 - boxBorder, y0 - boxBorder, boxWidth + 2 * boxBorder,
                                           boxHeight + 2 * boxBorder)
                         .toFloat();
    g.setColour (palette.get (tsy::ColourPalette::darkestBackground));
    g.fillRoundedRectangle (box, boxCorner);
    g.setColour (palette.get (tsy::ColourPalette::lightGrey));
    g.drawRoundedRectangle (box, boxCorner, 1.0f);

    g.setColour (palette.get (tsy::ColourPalette::text));
    // With a look outside the family the title is drawn in the font the graphics context already
    // has.
    if (auto* look = dynamic_cast<tsy::Look*> (&getLookAndFeel()))
        g.setFont (look->getLookFont (saveTitleHeight, {}, saveTitleKerning));
    g.drawText ("Save preset", juce::Rectangle<int> (x0, y0, boxWidth, 80), juce::Justification::centred, true);
}

void PresetSavePanel::mouseUp (const juce::MouseEvent& e)
{
    // The children receive their own mouse events, so this sees only clicks on the bare surface,
    // inside the box as well as beside it. A press that turned into a drag does not close the
    // dialog.
    if (! e.mouseWasDraggedSinceMouseDown())
        cancel();
}

// May delete this panel, so a caller must not touch any member afterwards.
void PresetSavePanel::cancel()
{
    // Only the overlay manager's own dialog may release it.
    if (overlayManager.content.get() == this)
        overlayManager.setContent (nullptr);
}

void PresetSavePanel::updateSaveButton()
{
    saveButton.setEnabled (nameEditor.getText().isNotEmpty() && folderEditor.getText().isNotEmpty());
    // A message about an earlier attempt no longer fits the changed input, so it is cleared with
    // each edit.
    statusLabel.setText ({}, juce::dontSendNotification);
}

void PresetSavePanel::browseForFolder()
{
    const auto folderText = folderEditor.getText();
    // juce::File expects an absolute path. For an empty or relative text the chooser gets an empty
    // file and picks its own starting folder.
    const auto initialFolder = juce::File::isAbsolutePath (folderText) ? juce::File (folderText) : juce::File();
    // Kept in a member because launchAsync() returns at once and the chooser has to live as long
    // as its window is open.
    fileChooser = std::make_unique<juce::FileChooser> ("Select preset path", initialFolder,
                                                       "*." + presetManager.getFileExtension(), true);

    const juce::Component::SafePointer<PresetSavePanel> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [safeThis] (const juce::FileChooser& chooser) {
                                  if (safeThis != nullptr)
                                      safeThis->folderChosen (chooser);
                              });
}

void PresetSavePanel::folderChosen (const juce::FileChooser& chooser)
{
    const auto results = chooser.getResults();
    // A cancelled chooser has no results and becomes an empty file, which applyChosenFolder()
    // ignores, so the field keeps its text.
    applyChosenFolder (results.isEmpty() ? juce::File() : results.getFirst());
}

void PresetSavePanel::applyChosenFolder (const juce::File& folder)
{
    if (folder != juce::File() && folder.isDirectory())
    {
        folderEditor.setText (folder.getFullPathName(), juce::dontSendNotification);
        // A folder chosen into an empty field completes the inputs as typing would.
        updateSaveButton();
    }
}

void PresetSavePanel::savePresetFromPanel()
{
    // The include flags belong to the manager and are shared with the preset bar. They take the
    // dialog's choice just for this save and are put back whether it succeeds or not. No change
    // message is sent from here, so the bar is not asked to redraw for the temporary values.
    const bool previous[] = { presetManager.includeParameters, presetManager.includePath, presetManager.includeEffects };
    presetManager.includeParameters = settingsToggle.getToggleState();
    presetManager.includePath = pathToggle.getToggleState();
    presetManager.includeEffects = effectsToggle.getToggleState();

    // A folder typed as a relative path would land wherever the host runs; a
    // name the library would not list and load back is refused before
    // anything is written.
    const auto folderText = folderEditor.getText();
    const auto folder = juce::File::isAbsolutePath (folderText) ? juce::File (folderText) : juce::File();
    const auto name = nameEditor.getText();
    const auto fault = presetManager.findPresetNameFault (folder, name);
    const auto file = presetManager.getPresetFile (folder, name);
    // The order of the operands matters: savePreset() is not called when the name has a fault.
    const bool saved = fault.isEmpty() && presetManager.savePreset (file);

    // Put back before cancel() runs, because after that call this panel and its reference to the
    // manager may be gone.
    presetManager.includeParameters = previous[0];
    presetManager.includePath = previous[1];
    presetManager.includeEffects = previous[2];

    if (saved)
    {
        cancel();
        // Leaves at once, since the code below uses members that cancel() may have destroyed.
        return;
    }

    // A relative folder was replaced by an empty file above, so the message joins the typed text
    // and the file name instead: "sub" is shown as "sub", the separator and the name.
    const auto shownPath = folder != juce::File() ? file.getFullPathName()
                                                  : folderText + juce::File::getSeparatorString() + file.getFileName();
    // The reason in brackets appears only for a fault in the name or folder; when the writing
    // itself fails, the path stands alone. The dialog stays open with its input for another try.
    statusLabel.setText ("Could not save preset: \"" + shownPath + "\"" + (fault.isNotEmpty() ? " (" + fault + ")" : juce::String()),
                         juce::dontSendNotification);
}
} // namespace trv::gui
