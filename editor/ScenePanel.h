#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/BaseComponent.h"
#include "toolkit/SceneEditor.h"

namespace trv
{
class TravulonProcessor;
}

namespace trv::gui
{
// The central area of the editor: the scene view, refreshed on every display
// frame, with camera sliders bound to the view's own camera values (not to
// host parameters), four camera preset buttons along the top and zooming by
// mouse wheel. Which scene the view shows is the position panel's choice.
class ScenePanel : public tsy::BaseComponent
{
public:
    using ViewMode = tsy::SceneEditor::ViewMode;

    explicit ScenePanel (trv::TravulonProcessor& processor);
    ~ScenePanel() override;

    // Lays the camera sliders out when the user settings ask for them
    // ("scene_show_sliders"); the editor never writes that setting.
    void applyUserSettings (const juce::PropertySet* userSettings);

    // The preset buttons' action: puts the camera at the mode's angles.
    void setViewMode (ViewMode mode);
    // Lights the button of the mode only.
    void updateViewButtons (ViewMode mode);

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void resized() override;

private:
    void setupViewButton (juce::TextButton& button, ViewMode mode, const char* key);

    trv::TravulonProcessor& processor;

public:
    tsy::SceneEditor sceneEditor;
    bool showSliders = false;
    juce::Slider orbitSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Slider tiltSlider { juce::Slider::LinearVertical, juce::Slider::NoTextBox };
    juce::Slider zoomSlider { juce::Slider::LinearVertical, juce::Slider::NoTextBox };
    juce::TextButton topButton, sideButton, rearButton, orbitButton;

private:
    juce::VBlankAttachment m_vBlankAttachment;

    JUCE_DECLARE_NON_COPYABLE (ScenePanel)
};
} // namespace trv::gui
