/*
 * Drives a whole scene panel, built on a real processor, through its preset buttons, camera drags,
 * mouse wheel, sliders and user settings. The buttons, sliders and gestures all act on the scene
 * editor's orbit, tilt and zoom values, which the tests read back beside the button lights. Button
 * clicks arrive through the message queue, so a test must flush it before looking at their effect,
 * whereas drags, wheel moves and slider changes are checked at once.
 */
#include <gtest/gtest.h>

#include "MessageLoopSupport.h"
#include "SceneTestSupport.h"
#include "core/TravulonProcessor.h"
#include "editor/ScenePanel.h"

using namespace scene_testing;

namespace
{
using ViewMode = tsy::SceneEditor::ViewMode;

struct ScenePanelFixture : ::testing::Test
{
    ScenePanelFixture()
    {
        panel.setSize (1000, 600);
        testing_support::flushMessages(); // the asynchronous click and value notifications
    }

    // The order is top, side, rear, orbit, which the expected lists in the tests rely on.
    std::vector<bool> lights() const
    {
        return { panel.topButton.getToggleState(), panel.sideButton.getToggleState(),
                 panel.rearButton.getToggleState(), panel.orbitButton.getToggleState() };
    }

    double orbit() const { return (double) panel.sceneEditor.orbit.getValue(); }
    double tilt() const { return (double) panel.sceneEditor.tilt.getValue(); }

    // The member order matters: the look belongs to the processor and must be installed before the
    // panel is built. Destruction runs the other way, so the panel goes first and the processor
    // last.
    trv::TravulonProcessor processor;
    // The shared look is JUCE's default while the editor that holds a panel lives.
    tsy::DefaultLook<trv::gui::Look>::Installation lookInstalled { processor.defaultLook };
    trv::gui::ScenePanel panel { processor };
};
} // namespace

TEST_F (ScenePanelFixture, StartsInTheOrbitPresetWithTheButtonsCentredAlongTheTop)
{
    EXPECT_EQ (lights(), (std::vector<bool> { false, false, false, true }));
    EXPECT_DOUBLE_EQ (orbit(), 19.0);
    EXPECT_DOUBLE_EQ (tilt(), 63.0);
    EXPECT_DOUBLE_EQ ((double) panel.sceneEditor.zoom.getValue(), 0.2);
    EXPECT_EQ (panel.sceneEditor.getName(), "panner_scene");
    EXPECT_EQ (panel.sideButton.getButtonText(), "Side");

    // Four buttons of 70 px with gaps of 5 px take 295 px; (1000 - 295) / 2 = 352.5 gives the left
    // edge of 352, and each next button starts 75 px further on.
    EXPECT_EQ (panel.topButton.getBounds(), juce::Rectangle<int> (352, 0, 70, 28));
    EXPECT_EQ (panel.sideButton.getBounds(), juce::Rectangle<int> (427, 0, 70, 28));
    EXPECT_EQ (panel.rearButton.getBounds(), juce::Rectangle<int> (502, 0, 70, 28));
    EXPECT_EQ (panel.orbitButton.getBounds(), juce::Rectangle<int> (577, 0, 70, 28));
    EXPECT_EQ (panel.sceneEditor.getBounds(), panel.getLocalBounds());
    EXPECT_TRUE (panel.orbitSlider.getBounds().isEmpty());
}

TEST_F (ScenePanelFixture, PresetButtonsSetTheCameraAndFollowCameraDrags)
{
    panel.topButton.triggerClick();
    testing_support::flushMessages();
    EXPECT_DOUBLE_EQ (orbit(), 0.0);
    EXPECT_DOUBLE_EQ (tilt(), 0.0);
    EXPECT_EQ (lights(), (std::vector<bool> { true, false, false, false }));

    // Clicking the lit preset only puts its light out.
    panel.topButton.triggerClick();
    testing_support::flushMessages();
    EXPECT_EQ (lights(), (std::vector<bool> { false, false, false, false }));
    EXPECT_DOUBLE_EQ (tilt(), 0.0);

    // A camera drag leaves the preset: Orbit lights without moving the camera to 19/63.
    auto& view = panel.sceneEditor;
    view.refresh (false);
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    // mouseEvent passes its own position as the press position too, so the drag distance has to
    // come from the mouseDown before it. A full view width is worth 360 degrees: 10 px of 1000
    // turn the orbit by 3.6.
    view.mouseDown (mouseEvent (view, { 500, 300 }, alt));
    view.mouseDrag (mouseEvent (view, { 510, 300 }, alt));
    EXPECT_EQ (lights(), (std::vector<bool> { false, false, false, true }));
    EXPECT_NEAR (orbit(), 3.6, 1e-4);
    EXPECT_DOUBLE_EQ (tilt(), 0.0);

    // The drag lit this button, so the click follows the same rule as for Top: the light goes out
    // and the camera stays where the drag left it.
    panel.orbitButton.triggerClick();
    testing_support::flushMessages();
    EXPECT_EQ (lights(), (std::vector<bool> { false, false, false, false }));
    EXPECT_NEAR (orbit(), 3.6, 1e-4);

    panel.sideButton.triggerClick();
    testing_support::flushMessages();
    EXPECT_DOUBLE_EQ (orbit(), -90.0);
    EXPECT_DOUBLE_EQ (tilt(), 90.0);
    EXPECT_EQ (view.viewMode, ViewMode::side);
}

TEST_F (ScenePanelFixture, WheelZoomsInStepsWithinItsRange)
{
    const auto wheel = [this] (float deltaY, int times)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        for (int i = 0; i < times; ++i)
            panel.mouseWheelMove (mouseEvent (panel, { 500, 300 }), details);
        return (double) panel.sceneEditor.zoom.getValue();
    };

    // Each call goes on from the zoom the last one left, so the order counts. A step is 0.05
    // within 0.2 to 1.0: zooming out at 0.2 changes nothing, five steps in give 0.45, and twenty
    // more would give 1.45 but stop at 1.0.
    EXPECT_DOUBLE_EQ (wheel (-1.0f, 1), 0.2);
    EXPECT_NEAR (wheel (1.0f, 5), 0.45, 1e-9);
    EXPECT_DOUBLE_EQ (wheel (1.0f, 20), 1.0);
    EXPECT_NEAR (wheel (0.0f, 1), 0.95, 1e-9); // a sideways wheel zooms out

    // The view takes the new zoom over on its next frame.
    panel.sceneEditor.refresh (false);
    // The scale follows the view's height of 600, not its width of 1000: 600 * 0.95 = 570 pixels
    // per room unit.
    EXPECT_NEAR (panel.sceneEditor.screenTransform.mat00, 600.0f * 0.95f, 1e-3f);

    // The slider works on the same orbit value even while the settings keep it hidden.
    panel.orbitSlider.setValue (42.0);
    EXPECT_DOUBLE_EQ (orbit(), 42.0);
    EXPECT_DOUBLE_EQ (panel.orbitSlider.getDoubleClickReturnValue(), 0.0);
}

TEST_F (ScenePanelFixture, UserSettingsCanShowTheCameraSliders)
{
    juce::PropertySet settings;
    settings.setValue ("scene_show_sliders", true);
    panel.setSize (600, 400);
    panel.applyUserSettings (&settings);

    // The orbit slider takes 25 px off the bottom, leaving the scene 400 - 25 = 375 high, and
    // margins of 15 px make it 600 - 30 = 570 wide. The tilt and zoom sliders lie over the scene's
    // own edges instead of taking room from it.
    EXPECT_EQ (panel.orbitSlider.getBounds(), juce::Rectangle<int> (5, 375, 585, 25));
    EXPECT_EQ (panel.sceneEditor.getBounds(), juce::Rectangle<int> (15, 0, 570, 375));
    EXPECT_EQ (panel.tiltSlider.getBounds(), juce::Rectangle<int> (560, 5, 25, 365));
    EXPECT_EQ (panel.zoomSlider.getBounds(), juce::Rectangle<int> (15, 5, 25, 365));
    EXPECT_TRUE (panel.orbitSlider.isVisible());

    settings.setValue ("scene_show_sliders", false);
    // The panel's size is unchanged here, so applying the settings must itself lay the panel out
    // again.
    panel.applyUserSettings (&settings);
    EXPECT_FALSE (panel.orbitSlider.isVisible());
    EXPECT_EQ (panel.sceneEditor.getBounds(), panel.getLocalBounds());
}
