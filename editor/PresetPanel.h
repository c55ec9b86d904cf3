#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "toolkit/BaseComponent.h"

namespace trv
{
class PresetManager;
}

namespace trv::gui
{
class MainPanel;

// The preset bar of the header: the current preset's name between buttons
// that step through the library, open the save dialog and choose in a menu
// which parts a preset includes; three small bars show those choices.
class PresetPanel : public tsy::BaseComponent, public juce::ChangeListener
{
public:
    PresetPanel (trv::PresetManager& presetManager, MainPanel& mainPanel);
    ~PresetPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Both wrap around the library; with no current preset, previous goes to
    // the last preset and next to "Initialize".
    void loadPreviousPreset();
    void loadNextPreset();

    // The include menu: one ticked-or-not item per include flag.
    juce::PopupMenu createLockMenu();
    void showLockMenu();
    void toggleIncludeParameters();
    void toggleIncludePath();
    void toggleIncludeEffects();

    // Lays the save dialog over the main panel.
    void showSavePanel();

    trv::PresetManager& presetManager;
    MainPanel& mainPanel;
    std::unique_ptr<juce::DrawableButton> prevButton;
    std::unique_ptr<juce::DrawableButton> nextButton;
    juce::Label presetNameLabel;
    std::unique_ptr<juce::DrawableButton> saveButton;
    std::unique_ptr<juce::DrawableButton> lockButton;
    juce::Rectangle<int> flagBarsArea;

private:
    int getPresetCount() const;
    void toggleFlag (bool& flag);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};
} // namespace trv::gui
