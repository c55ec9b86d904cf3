/*
 * Drives the position panel with a real processor and scene view, checking that buttons, sliders,
 * parameters and the shown scene stay in step. In panner mode the sliders move the source through
 * the parameters; in path mode they edit the selected point of the path tree. The tests act from
 * both sides, through the controls and through host parameter changes, and dispatch messages where
 * a control reports asynchronously. Several also step through the undo history, to see that an
 * edit is a step of its own or leaves no trace there.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MessageLoopSupport.h"
#include "SceneTestSupport.h"
#include "core/TravulonProcessor.h"
#include "editor/PositionPanel.h"
#include "toolkit/SceneEditor.h"

namespace
{
// Member order matters: the panel is built last, from the engine and the view, and destroyed
// first, so both outlive it. The helpers take and return plain values and convert to and from the
// host's 0..1 range.
struct PositionPanelFixture : ::testing::Test
{
    PositionPanelFixture() { panel.setSize (400, 455); }

    // The id must exist, as getParameter returns null for an unknown one and the result is
    // dereferenced.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }
    float valueOf (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }
    void setHost (const char* id, float value) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value)); }

    trv::TravulonProcessor processor;
    // The shared look is JUCE's default while the editor that holds a panel lives.
    tsy::DefaultLook<trv::gui::Look>::Installation lookInstalled { processor.defaultLook };
    tsy::SceneEditor view;
    trv::gui::PositionPanel panel { processor.engine, view };
};
} // namespace

TEST_F (PositionPanelFixture, ModeButtonsSwitchTheParameterThePanelAndTheScene)
{
    // These bounds follow from the fixture's 400 x 455: margins of 13 leave 374, which holds two
    // buttons of 182 and a gap of 10. The panels start at 71 and are 371 high, again 13 short of
    // the bottom edge.
    EXPECT_EQ (panel.pannerButton.getBounds(), juce::Rectangle<int> (13, 13, 182, 43));
    EXPECT_EQ (panel.pathButton.getBounds(), juce::Rectangle<int> (205, 13, 182, 43));
    EXPECT_EQ (panel.pannerPanel.getBounds(), juce::Rectangle<int> (13, 71, 374, 371));
    EXPECT_EQ (panel.pathPanel.getBounds(), juce::Rectangle<int> (13, 71, 374, 371));

    ASSERT_EQ (valueOf ("anim-mode"), 0.0f);
    EXPECT_TRUE (panel.pannerButton.getToggleState());
    EXPECT_TRUE (panel.pannerPanel.isVisible());
    EXPECT_FALSE (panel.pathPanel.isVisible());
    EXPECT_EQ (view.getScene(), &processor.engine.automatedScene);

    processor.undoManager.beginNewTransaction();
    // triggerClick only posts the click, so nothing has changed until the messages are flushed.
    panel.pathButton.triggerClick();
    testing_support::flushMessages();
    EXPECT_EQ (valueOf ("anim-mode"), 1.0f);
    EXPECT_TRUE (panel.pathButton.getToggleState());
    EXPECT_FALSE (panel.pannerButton.getToggleState());
    EXPECT_TRUE (panel.pathPanel.isVisible());
    EXPECT_FALSE (panel.pannerPanel.isVisible());
    EXPECT_EQ (view.getScene(), &processor.engine.pathScene);
    // The path scene's handles are on the view: the default path has five points.
    EXPECT_EQ (view.sceneComponents.size(), 5u);

    setHost ("anim-mode", 0.0f); // as host automation would
    // Checked without a flush: a parameter change made on this thread has to reach the panel and
    // the view at once.
    EXPECT_TRUE (panel.pannerPanel.isVisible());
    EXPECT_EQ (view.getScene(), &processor.engine.automatedScene);
    EXPECT_TRUE (view.sceneComponents.empty());
}

TEST_F (PositionPanelFixture, WalkButtonsFollowAndSetTheTravelShape)
{
    auto& buttons = panel.pathPanel.oscButtons;
    // A button's index is the osc_type value it stands for: the third button sets 2.
    buttons[2]->triggerClick();
    testing_support::flushMessages();
    EXPECT_EQ (valueOf ("osc_type"), 2.0f);

    setHost ("osc_type", 3.0f);
    // Exactly one button may be lit, so the other three are checked as well.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (buttons[i]->getToggleState(), i == 3) << i;
}

TEST_F (PositionPanelFixture, PointSlidersShowPercentAndEditTheSelectedPoint)
{
    auto& x = panel.pathPanel.xSlider.slider;
    EXPECT_EQ (x.getTextFromValue (-1.0), "-100 %");
    EXPECT_EQ (x.getTextFromValue (0.5), "50 %");
    // Typed text is read as percent even without the sign, so "50" gives 0.5.
    EXPECT_DOUBLE_EQ (x.getValueFromText ("50"), 0.5);
    EXPECT_DOUBLE_EQ (x.getDoubleClickReturnValue(), 0.0);

    auto point = processor.engine.pathScene.getPathTree().getChild (1);
    ASSERT_TRUE (point.isValid());
    processor.engine.pathScene.setSelectedPointConfig (point);
    // No flush in between: selecting a point fills the sliders directly.
    EXPECT_DOUBLE_EQ (x.getValue(), (double) point["x"]);

    // A drag is one undo step of its own, and it moves the point only.
    auto& y = panel.pathPanel.ySlider.slider;
    const auto original = (double) point["y"];
    const auto rearFront = valueOf ("rear-front");
    // Called by hand because setValue does not invoke onDragStart, and the start of the drag is
    // what the undo step hangs on.
    y.onDragStart();
    y.setValue (0.3);
    // setValue notifies its listeners asynchronously by default, so the point is changed only
    // after this flush.
    testing_support::flushMessages();
    EXPECT_NEAR ((double) point["y"], 0.3, 1e-6);
    EXPECT_EQ (valueOf ("rear-front"), rearFront);

    processor.undoManager.undo();
    EXPECT_DOUBLE_EQ ((double) point["y"], original);
}

TEST_F (PositionPanelFixture, ThePositionParametersNeverReachThePath)
{
    // Path mode, a point selected, then back in Panner mode: automation and
    // the panner sliders move the source, never the point.
    setHost ("anim-mode", 1.0f);
    auto& scene = processor.engine.pathScene;
    auto point = scene.getPathTree().getChild (2);
    scene.setSelectedPointConfig (point);
    setHost ("anim-mode", 0.0f);
    // A detached copy; a plain ValueTree variable would refer to the live path and follow its
    // changes.
    const auto pathBefore = scene.getPathTree().createCopy();

    setHost ("left-right", -0.7f);
    setHost ("rear-front", 0.6f);
    setHost ("bottom-top", 0.9f);
    panel.pannerPanel.xSlider.slider.setValue (0.25);
    testing_support::flushMessages();

    EXPECT_TRUE (scene.getPathTree().isEquivalentTo (pathBefore));
    // The slider came after the host's -0.7, so 0.25 shows that it does drive the parameter while
    // the path stays as it was.
    EXPECT_EQ (valueOf ("left-right"), 0.25f);

    // Nor did any of it reach the undo history: no step back changes the path.
    for (int i = 0; i < 100 && processor.undoManager.canUndo(); ++i)
    {
        // The path is compared after each step, so a change that a later undo would put back is
        // caught too. The cap of 100 keeps the loop finite.
        processor.undoManager.undo();
        ASSERT_TRUE (scene.getPathTree().isEquivalentTo (pathBefore)) << "undo " << i;
    }
}

TEST_F (PositionPanelFixture, ClearingTheSelectionZeroesTheSlidersAndLeavesTheOldPointAlone)
{
    auto& scene = processor.engine.pathScene;
    auto point = scene.getPathTree().getChild (1);
    ASSERT_TRUE (point.isValid());
    const auto before = point.createCopy();
    scene.setSelectedPointConfig (point);

    scene.setSelectedPointConfig ({});
    // Setting the sliders to zero may queue change messages; they are delivered now, so a zero
    // written into the old point would show below.
    testing_support::flushMessages();
    for (auto* composite : { &panel.pathPanel.xSlider, &panel.pathPanel.ySlider, &panel.pathPanel.zSlider })
        EXPECT_EQ (composite->slider.getValue(), 0.0) << composite->attribute.key;
    EXPECT_TRUE (point.isEquivalentTo (before));

    // Moving a slider afterwards no longer reaches the point either.
    panel.pathPanel.xSlider.slider.setValue (0.4);
    EXPECT_TRUE (point.isEquivalentTo (before));
}

TEST (PositionPanel, OpensInTheCurrentMode)
{
    trv::TravulonProcessor processor;
    auto& mode = *processor.parameters.getParameter ("anim-mode");
    // The mode is set before the panel exists, so the panel has to read it while being built and
    // cannot rely on a change message.
    mode.setValueNotifyingHost (mode.convertTo0to1 (1.0f));

    tsy::SceneEditor view;
    trv::gui::PositionPanel panel { processor.engine, view };
    EXPECT_TRUE (panel.pathButton.getToggleState());
    EXPECT_FALSE (panel.pannerButton.getToggleState());
    EXPECT_TRUE (panel.pathPanel.isVisible());
    EXPECT_FALSE (panel.pannerPanel.isVisible());
    EXPECT_EQ (view.getScene(), &processor.engine.pathScene);
}

TEST_F (PositionPanelFixture, PointSlidersAreLiveOnlyWhileAPointIsSelected)
{
    auto& scene = processor.engine.pathScene;
    auto& path = panel.pathPanel;
    // Reports whether the point sliders are enabled and checks that all three agree. It flushes
    // first, so pending selection changes count.
    const auto live = [&] {
        testing_support::flushMessages();
        const bool x = path.xSlider.isEnabled();
        EXPECT_EQ (path.ySlider.isEnabled(), x);
        EXPECT_EQ (path.zSlider.isEnabled(), x);
        return x;
    };
    // Selects a point the way a user does, by a press at the centre of its handle. The handles'
    // order matches the points' order in the path, and at() throws for an index without a handle.
    const auto pressHandle = [&] (size_t index) {
        auto& handle = *view.sceneComponents.at (index);
        handle.mouseDown (scene_testing::mouseEvent (handle, handle.getLocalBounds().getCentre().toFloat()));
    };

    // Taken before the mode changes, for the restore at the end of the test.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    panel.pathButton.triggerClick();
    testing_support::flushMessages();
    // The mode change reaches the undo history when the parameter tree takes
    // it, here and now rather than inside the step undone below.
    processor.parameters.copyState();
    // The fixture sizes only the panel, so the view gets its area here, before handles are pressed
    // in it.
    view.setSize (400, 400);
    ASSERT_FALSE (view.sceneComponents.empty());
    EXPECT_FALSE (live()) << "nothing is selected when the panel opens";

    pressHandle (1);
    EXPECT_TRUE (live());
    EXPECT_EQ (path.xSlider.slider.getValue(), (double) scene.getPathTree().getChild (1)["x"]);

    // Undoing the addition of the selected point takes the selection with it.
    processor.undoManager.beginNewTransaction();
    // Index -1 appends the point, so its handle is the last one, pressed on the next line. The new
    // transaction keeps the undo below to this one addition.
    scene.insertPoint ({ 0.2f, 0.2f, 0.0f }, -1, &processor.undoManager);
    pressHandle (view.sceneComponents.size() - 1);
    EXPECT_TRUE (live());
    processor.undoManager.undo();
    EXPECT_FALSE (live());

    // So does a restored state, which replaces every point.
    pressHandle (0);
    EXPECT_TRUE (live());
    // The selected point belonged to the old path, so the selection must not outlive the restore
    // even though the restored path has points of its own.
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FALSE (live());
}
