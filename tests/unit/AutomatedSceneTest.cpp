/*
 * Sends synthetic mouse events straight to a scene's handlers and checks which values reach the
 * processor's parameters. The fixture joins the parts: a fake engine supplies the position the
 * audio side would publish, the scene writes to three parameters, a listener counts the host
 * gestures, and a recording warp stands in for moving the pointer. A press has to come before a
 * drag, because a drag only acts on a gesture that a press opened.
 */
#include <gtest/gtest.h>

#include "ParameterStateFixture.h"
#include "SceneTestSupport.h"
#include "scene/AutomatedScene.h"

using namespace scene_testing;

namespace
{
// Counts the change gestures that reach the host.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
    int begun = 0, ended = 0;
};

constexpr int viewSize = 500;

struct AutomatedSceneFixture : ::testing::Test
{
    AutomatedSceneFixture()
    {
        scene.leftRight = processor.state.getParameter (trv::ParamID::leftRight);
        scene.rearFront = processor.state.getParameter (trv::ParamID::rearFront);
        scene.bottomTop = processor.state.getParameter (trv::ParamID::bottomTop);
        scene.setPointerWarp (warp);
        processor.addListener (&gestures);
        makeTopView (view, viewSize);
    }

    // The gestures member is declared after the processor and so destroyed before it; the listener
    // has to come off first, or the processor would keep a dangling pointer.
    ~AutomatedSceneFixture() override { processor.removeListener (&gestures); }

    float value (const char* id) const { return processor.state.getRawParameterValue (id)->load(); }

    juce::MouseEvent at (juce::Point<float> pixel, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        return mouseEvent (view, pixel, mods);
    }

    testing_support::ParameterStateProcessor processor;
    GestureCounter gestures;
    FakeEngine engine;
    RecordingWarp warp;
    trv::AutomatedScene scene { engine };
    tsy::SceneEditor view;
};

const auto shiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
} // namespace

TEST_F (AutomatedSceneFixture, AClickMovesTheSourceInsideOneGesture)
{
    engine.position = { 0.0f, 0.0f, 0.25f };
    scene.mouseDown (view, at (pixelOf (1.7f, -0.4f, viewSize)));
    // One begin for each of the three parameters, the height included, although a click from above
    // only chooses the other two.
    EXPECT_EQ (gestures.begun, 3);
    EXPECT_TRUE (scene.isGestureActive());
    EXPECT_NEAR (value ("left-right"), 1.0f, 1e-5f); // clamped, not ignored
    EXPECT_NEAR (value ("rear-front"), -0.4f, 1e-5f);
    EXPECT_NEAR (value ("bottom-top"), 0.25f, 1e-5f);

    // Drags keep the height the audio side published, which lags behind.
    engine.position = { 0.5f, 0.5f, 0.75f };
    scene.mouseDrag (view, at (pixelOf (-0.2f, 0.3f, viewSize)));
    EXPECT_NEAR (value ("left-right"), -0.2f, 1e-5f);
    EXPECT_NEAR (value ("rear-front"), 0.3f, 1e-5f);
    EXPECT_NEAR (value ("bottom-top"), 0.75f, 1e-5f);

    scene.mouseUp (view, at (pixelOf (-0.2f, 0.3f, viewSize)));
    EXPECT_EQ (gestures.ended, 3);
    EXPECT_FALSE (scene.isGestureActive());

    // A second mouse-up has no gesture left to end.
    scene.mouseUp (view, at (pixelOf (-0.2f, 0.3f, viewSize)));
    EXPECT_EQ (gestures.ended, 3);
}

TEST_F (AutomatedSceneFixture, RightClicksAndUnpressedDragsMoveNothing)
{
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    scene.mouseDown (view, at (pixelOf (0.5f, 0.5f, viewSize), right));
    scene.mouseDrag (view, at (pixelOf (0.6f, 0.6f, viewSize), right));
    scene.mouseUp (view, at (pixelOf (0.6f, 0.6f, viewSize), right));
    // This drag holds the left button, but the only press before it was a right click, so no
    // gesture is open for it to act on.
    scene.mouseDrag (view, at (pixelOf (0.7f, 0.7f, viewSize)));
    scene.mouseUp (view, at (pixelOf (0.7f, 0.7f, viewSize)));

    EXPECT_EQ (gestures.begun, 0);
    EXPECT_EQ (gestures.ended, 0);
    EXPECT_EQ (value ("left-right"), 0.0f);
    EXPECT_EQ (value ("rear-front"), 0.0f);
    EXPECT_EQ (value ("bottom-top"), 0.0f);
}

TEST_F (AutomatedSceneFixture, ShiftDragRaisesTheSourceWhileThePointerStaysPut)
{
    engine.position = { 0.2f, 0.1f, 0.5f };
    // The fraction in x shows that the warp target is rounded to whole pixels, 250.4 to 250; y is
    // whole, so the rounding does not disturb the vertical distances.
    const juce::Point<float> start (250.4f, 250.0f);
    scene.mouseDown (view, at (start));
    // Read after the press, since the plain click itself moves the source: 250.4 px is slightly
    // right of the centre.
    const auto x = value ("left-right"), y = value ("rear-front");

    scene.mouseDrag (view, at (start.translated (0, -50), shiftLeft));
    EXPECT_NEAR (value ("bottom-top"), 0.6f, 1e-5f);
    // The pointer went back where the drag was, so the next event is measured from there.
    scene.mouseDrag (view, at (start.translated (0, -50), shiftLeft));
    // engine.position still says 0.5, so the second step has to build on the height the first one
    // set: 0.6 + 0.1.
    EXPECT_NEAR (value ("bottom-top"), 0.7f, 1e-5f);
    EXPECT_EQ (warp.positions, (std::vector<juce::Point<int>> { { 250, 250 }, { 250, 250 } }));

    // At 0.002 a pixel this would give 0.7 + 2.0 = 2.7, and the next drag 1.0 - 4.0 = -3.0; both
    // stop at the ends of the range, 0 to 1.
    scene.mouseDrag (view, at (start.translated (0, -1000), shiftLeft));
    EXPECT_EQ (value ("bottom-top"), 1.0f);
    scene.mouseDrag (view, at (start.translated (0, 2000), shiftLeft));
    EXPECT_EQ (value ("bottom-top"), 0.0f);

    EXPECT_EQ (value ("left-right"), x);
    EXPECT_EQ (value ("rear-front"), y);
}

TEST_F (AutomatedSceneFixture, ShiftDragWithoutPointerWarpingDoesNotAccumulate)
{
    warp.works = false;
    engine.position = { 0.0f, 0.0f, 0.2f };
    const juce::Point<float> start (250.0f, 250.0f);
    scene.mouseDown (view, at (start));

    // The pointer keeps moving: 50 px, then 100 px from the start, 0.1 each time.
    scene.mouseDrag (view, at (start.translated (0, -50), shiftLeft));
    scene.mouseDrag (view, at (start.translated (0, -100), shiftLeft));
    // With the pointer not put back, each step counts from the previous event: 0.2 + 0.1 + 0.1.
    // Measuring the second from the press would add 0.2 and give 0.5.
    EXPECT_NEAR (value ("bottom-top"), 0.4f, 1e-5f);
}

TEST_F (AutomatedSceneFixture, ShiftClickPicksThePlaneFacingTheCamera)
{
    view.rebuildViewMatrix (0.0f, 90.0f); // seen from the front, height upwards
    engine.position = { 0.0f, 0.3f, 0.5f };
    // 0.3 view units above the centre is 0.3 above mid-height.
    scene.mouseDown (view, at ({ 250.0f + 0.1f * 250.0f, 250.0f - 0.3f * 250.0f }, shiftLeft));
    EXPECT_NEAR (value ("left-right"), 0.1f, 1e-5f);
    // Seen from the front, a click cannot tell depth, so rear-front keeps the engine's 0.3.
    EXPECT_NEAR (value ("rear-front"), 0.3f, 1e-5f);
    EXPECT_NEAR (value ("bottom-top"), 0.8f, 1e-5f);
}

TEST (AutomatedScene, ShowsACrosshairAndNoComponents)
{
    FakeEngine engine;
    trv::AutomatedScene scene (engine);
    tsy::SceneEditor view;
    view.setScene (&scene);
    EXPECT_TRUE (view.sceneComponents.empty());
    EXPECT_EQ (scene.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
    // Without its parameters the scene ignores the mouse.
    scene.mouseDown (view, mouseEvent (view, { 1, 1 }));
    EXPECT_FALSE (scene.isGestureActive());
}
