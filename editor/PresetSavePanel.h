#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "toolkit/OverlayManager.h"
#include "toolkit/PellamLook.h"

namespace trv
{
class PresetManager;
}

namespace trv::gui
{
// The dialog that stores the current state as a user preset: a name, the
// parts to include and the target folder, laid over the whole main panel by
// its overlay manager, which owns it until it closes.
class PresetSavePanel : public juce::Component
{
public:
    PresetSavePanel (trv::PresetManager& presetManager, tsy::OverlayManager& overlayManager);
    ~PresetSavePanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // A click on the backdrop or the box (not on a control) closes the dialog.
    void mouseUp (const juce::MouseEvent& e) override;

    // Closes the dialog without saving; it is destroyed on return.
    void cancel();
    // Saves with the dialog's include choices, leaving the manager's own
    // choices as they were; closes on success, else shows why it stays open.
    void savePresetFromPanel();
    void browseForFolder();
    void updateSaveButton();
    void folderChosen (const juce::FileChooser& chooser);
    // Takes the chooser's answer when it is an existing folder; anything else
    // (no answer, a file, a missing path) leaves the folder field as it was.
    void applyChosenFolder (const juce::File& folder);

    tsy::gui::PellamNormalTextEditorLook editorLook;
    trv::PresetManager& presetManager;
    tsy::OverlayManager& overlayManager;
    juce::TextEditor nameEditor;
    juce::ToggleButton settingsToggle { "Settings" };
    juce::ToggleButton pathToggle { "Path" };
    juce::ToggleButton effectsToggle { "Effects" };
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton saveButton { "Save" };
    juce::TextEditor folderEditor;
    juce::TextButton browseButton { "Browse" };
    juce::Label statusLabel;
    std::unique_ptr<juce::FileChooser> fileChooser;

private:
    juce::Point<int> getBoxOrigin() const;
    void setupTextEditor (juce::TextEditor& editor);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSavePanel)
};
} // namespace trv::gui
