#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "editor/PresetPanel.h"
#include "toolkit/BaseComponent.h"
#include "toolkit/PellamLook.h"

namespace trv
{
class TravulonProcessor;
}

namespace trv::gui
{
class MainPanel;

// The strip along the top of the editor: the product title on a dark
// gradient, the preset bar in the middle and the undo, redo, settings and
// about buttons at the right end.
class HeaderBar : public tsy::BaseComponent
{
public:
    HeaderBar (trv::TravulonProcessor& processor, MainPanel& mainPanel);
    ~HeaderBar() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Refreshes the update notice, then shows the main panel's about panel on top.
    void showAbout();

    trv::TravulonProcessor& processor;
    MainPanel& mainPanel;
    tsy::gui::PellamHeaderLook headerLook;
    PresetPanel presetPanel;
    std::unique_ptr<juce::DrawableButton> undoButton;
    std::unique_ptr<juce::DrawableButton> redoButton;
    std::unique_ptr<juce::DrawableButton> settingsButton;
    std::unique_ptr<juce::DrawableButton> aboutButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
} // namespace trv::gui
