/*
 * Shows the scene and steers its camera. Orbit, tilt and zoom are stored in the scene view's own
 * values. The sliders are bound to those values, the preset buttons write orbit and tilt into
 * them, and the mouse wheel goes through the zoom slider, so the controls share one camera state.
 * A preset click runs through setViewMode, which changes the view and then reports back through
 * onViewModeChanged to light the buttons. The sliders must be bound before they are given their
 * starting values.
 */
#include "editor/ScenePanel.h"

#include <cmath>

#include "core/TravulonProcessor.h"
#include "editor/EditorSupport.h"
#include "services/Config.h"
#include "toolkit/ColourPalette.h"

namespace trv::gui
{
namespace
{
// Camera angles on the scales of the orbit and tilt sliders. The presets must stay within the
// slider ranges, -90 to 90 for orbit and 0 to 90 for tilt.
struct CameraPreset
{
    double orbit, tilt;
};

// Perspective leaves the switch and takes the final return, so a value outside the enumeration
// gets the same angles. 19 and 63 repeat the sliders' starting values in the constructor and must
// be changed together with them.
CameraPreset presetOf (ScenePanel::ViewMode mode)
{
    switch (mode)
    {
        case ScenePanel::ViewMode::top:
            return { 0.0, 0.0 };
        case ScenePanel::ViewMode::side:
            return { -90.0, 90.0 };
        case ScenePanel::ViewMode::rear:
            return { 0.0, 90.0 };
        case ScenePanel::ViewMode::perspective:
            break;
    }
    return { 19.0, 63.0 };
}

// Binds a slider to one of the view's camera values; setting the slider's
// value after the binding writes it into the view.
void setupCameraSlider (juce::Slider& slider, const char* key, double minimum, double maximum, juce::Value& value,
                        double initial, double doubleClickValue)
{
    tsy::applyConfigToComponent (slider, catalogueRow (key));
    // The range comes before the starting value, because setValue clamps to the range in force at
    // that moment.
    slider.setRange (minimum, maximum);
    slider.getValueObject().referTo (value);
    // The slider already refers to the view's value here, so this also sets the camera. Before the
    // binding it would change only the slider's private value, which referTo then drops.
    slider.setValue (initial, juce::sendNotificationAsync);
    slider.setDoubleClickReturnValue (true, doubleClickValue);
    slider.setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
}
} // namespace

// The display-frame callback uses sceneEditor through this. Its attachment is the last member
// declared, so it is destroyed first and no refresh can reach a view that is already gone.
ScenePanel::ScenePanel (trv::TravulonProcessor& p)
    : processor (p),
      m_vBlankAttachment (this, [this] { sceneEditor.refresh (false); })
{
    setupCameraSlider (tiltSlider, "tilt_scene", 0.0, 90.0, sceneEditor.tilt, 63.0, 63.0);
    setupCameraSlider (orbitSlider, "orbit_scene", -90.0, 90.0, sceneEditor.orbit, 19.0, 0.0);
    setupCameraSlider (zoomSlider, "zoom_scene", 0.2, 1.0, sceneEditor.zoom, 0.2, 0.2);

    tsy::applyConfigToComponent (sceneEditor, catalogueRow ("panner_scene"));
    sceneEditor.setColour (tsy::SceneEditor::backgroundColourId, juce::Colours::transparentBlack);

    // The view goes in first and therefore lies behind the sliders and buttons, which overlap it
    // and need to receive their own clicks.
    addAndMakeVisible (sceneEditor);
    addAndMakeVisible (orbitSlider);
    addAndMakeVisible (tiltSlider);
    addAndMakeVisible (zoomSlider);

    setupViewButton (topButton, ViewMode::top, "viewmode_top");
    setupViewButton (rearButton, ViewMode::rear, "viewmode_rear");
    setupViewButton (sideButton, ViewMode::side, "viewmode_side");
    setupViewButton (orbitButton, ViewMode::perspective, "viewmode_perspective");

    // Without a settings file the camera sliders get no bounds.
    applyUserSettings (processor.properties.getUserSettings());

    sceneEditor.onViewModeChanged = [this] (ViewMode mode) { updateViewButtons (mode); };

    // Lights the Orbit button; the camera already stands at its angles.
    orbitButton.triggerClick();
}

ScenePanel::~ScenePanel()
{
    // The buttons are declared after the view and so are destroyed before it. Clearing the
    // callback keeps the view from reaching them during its own destruction.
    sceneEditor.onViewModeChanged = nullptr;
}

void ScenePanel::applyUserSettings (const juce::PropertySet* userSettings)
{
    // Null keeps the present visibility and layout, whereas a settings object without the key
    // hides the sliders.
    if (userSettings == nullptr)
        return;

    showSliders = userSettings->getBoolValue ("scene_show_sliders", false);
    zoomSlider.setVisible (showSliders);
    orbitSlider.setVisible (showSliders);
    tiltSlider.setVisible (showSliders);
    // Visibility changes the space left for the view although the panel's size stays the same, so
    // no resize would arrive by itself.
    resized();
}

void ScenePanel::setupViewButton (juce::TextButton& button, ViewMode mode, const char* key)
{
    const tsy::ColourPalette palette;
    const auto& row = catalogueRow (key);
    tsy::applyConfigToComponent (button, row);
    button.setClickingTogglesState (true);
    button.setButtonText (juce::String::fromUTF8 (row.label));
    // The palette already reads its entries through the saturation step.
    button.setColour (juce::ComboBox::focusedOutlineColourId, palette.get (tsy::ColourPalette::yellow));
    button.setColour (juce::ComboBox::outlineColourId, palette.get (tsy::ColourPalette::boxOutline));
    // The mode is captured by value because the parameter no longer exists when the click comes.
    button.onClick = [this, mode] { setViewMode (mode); };
    addAndMakeVisible (button);
}

void ScenePanel::setViewMode (ViewMode mode)
{
    // A click on the lit preset while the camera is free leaves the camera where it is.
    if (mode == sceneEditor.viewMode)
        return;

    sceneEditor.viewMode = mode;
    const auto preset = presetOf (mode);
    // These assignments reach the bound sliders too. Going from perspective to top, for example,
    // moves orbit from 19 to 0 and tilt from 63 to 0, while zoom keeps its value.
    sceneEditor.orbit = preset.orbit;
    sceneEditor.tilt = preset.tilt;
    // Calling an empty std::function would throw, and the callback is empty once the panel's
    // destructor has cleared it.
    if (sceneEditor.onViewModeChanged)
        sceneEditor.onViewModeChanged (mode);
    sceneEditor.repaint();
}

// No notification is sent, since a notified change would run onClick and lead back into
// setViewMode.
void ScenePanel::updateViewButtons (ViewMode mode)
{
    topButton.setToggleState (mode == ViewMode::top, juce::dontSendNotification);
    sideButton.setToggleState (mode == ViewMode::side, juce::dontSendNotification);
    rearButton.setToggleState (mode == ViewMode::rear, juce::dontSendNotification);
    orbitButton.setToggleState (mode == ViewMode::perspective, juce::dontSendNotification);
}

void ScenePanel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A purely horizontal wheel movement zooms out as well.
    const double step = wheel.deltaY > 0.0f ? 0.05 : -0.05;
    // Each wheel event moves one fixed step, whatever its size: 0.2 goes to 0.25, and 0.98 stops
    // at 1.0. Suppressing the notification silences only the slider's listeners; the bound camera
    // value still changes.
    zoomSlider.setValue (juce::jlimit (0.2, 1.0, zoomSlider.getValue() + step), juce::dontSendNotification);
}

// Also runs while the panel has no size, as during construction, which is why the widths and
// heights are held at zero or above.
void ScenePanel::resized()
{
    const int width = getWidth(), height = getHeight();
    const int g = sizes.gap, m = sizes.margin, t = sizes.sliderThickness;

    auto area = getLocalBounds();
    if (showSliders)
    {
        const int hb = juce::jmin (height, t);
        orbitSlider.setBounds (g, height - hb, juce::jmax (0, juce::jmax (0, width - g) - 2 * g), hb);
        const int aw = juce::jmax (0, width - 2 * m), ah = juce::jmax (0, height - hb);
        area = { m, 0, aw, ah };
        // Tilt and zoom lie inside the view's area, along its right and left edges. Only the orbit
        // strip at the bottom takes height away from the view.
        const int tw = juce::jmin (t, aw);
        tiltSlider.setBounds (m + aw - tw, g, tw, juce::jmax (0, ah - 2 * g));
        zoomSlider.setBounds (m, g, juce::jmin (t, aw), juce::jmax (0, ah - 2 * g));
    }

    // Four buttons of 70 with three gaps, centred on the view area.
    const int rowWidth = 280 + 3 * g;
    // Half the row width, rounded to a whole pixel. A gap of 5 gives 147.5, which becomes 148 in
    // the default rounding mode.
    const int halfRow = (int) std::nearbyint (140.0 + 1.5 * g);
    int x = area.getX() + area.getWidth() / 2 - halfRow;
    // What is left of the row after each button and gap. With a gap of 10 it runs 310, 240, 230,
    // 160, 150, 80, 70, 0, so no gap follows the last button.
    int remaining = rowWidth;
    for (auto* button : { &topButton, &sideButton, &rearButton, &orbitButton })
    {
        const int w = juce::jmin (remaining, 70);
        button->setBounds (x, 0, w, 28);
        remaining -= w;
        const int gap = juce::jmin (remaining, g);
        x += w + gap;
        remaining -= gap;
    }

    sceneEditor.setBounds (area);
}
} // namespace trv::gui
