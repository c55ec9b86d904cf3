/*
 * Tests the scene editor as a view: its projection between room and screen, its link to a scene,
 * and its sorting of mouse events into camera gestures and scene input. RecordingScene stands in
 * for a real scene and counts the calls it gets, while Child reveals when the view destroys a
 * component it owns. View and scene may die in either order, and the inner blocks in the tests end
 * one before the other to show that both sides let go. New camera angles reach the matrix and the
 * layout at refresh, unless a test calls rebuildViewMatrix itself.
 */
#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "scene/Scene.h"
#include "toolkit/SceneEditor.h"

using namespace scene_testing;

namespace
{
using Vec = juce::Vector3D<float>;

// Counts the calls a view makes and creates one child component per rebuild.
struct RecordingScene : tsy::Scene
{
    void createComponents (tsy::SceneEditor& view) override
    {
        ++created;
        auto child = std::make_unique<juce::Component>();
        // The child is added before its pointer is moved away, since `child` is null afterwards.
        // addAndMakeVisible takes no ownership; the view's sceneComponents list does.
        view.addAndMakeVisible (*child);
        view.sceneComponents.push_back (std::move (child));
    }
    void layoutComponents (tsy::SceneEditor&) override { ++laidOut; }
    void paintBackground (tsy::SceneEditor&, juce::Graphics&) override {}
    void paintForeground (tsy::SceneEditor&, juce::Graphics&) override {}
    void mouseDown (tsy::SceneEditor&, const juce::MouseEvent&) override { ++downs; }
    void mouseUp (tsy::SceneEditor&, const juce::MouseEvent&) override { ++ups; }
    void mouseDrag (tsy::SceneEditor&, const juce::MouseEvent&) override { ++drags; }
    juce::MouseCursor getMouseCursor() override { return juce::MouseCursor::CrosshairCursor; }

    int created = 0, laidOut = 0, downs = 0, ups = 0, drags = 0;
};

// Notes its own destruction.
struct Child : juce::Component
{
    // Keeps a reference, so the flag must outlive the component; the tests declare it ahead of the
    // view.
    explicit Child (bool& goneFlag) : gone (goneFlag) {}
    ~Child() override { gone = true; }
    bool& gone;
};

void expectPoint (juce::Point<float> actual, juce::Point<float> expected)
{
    EXPECT_NEAR (actual.x, expected.x, 1e-3f);
    EXPECT_NEAR (actual.y, expected.y, 1e-3f);
}

void expectVec (Vec actual, Vec expected)
{
    EXPECT_NEAR (actual.x, expected.x, 1e-4f);
    EXPECT_NEAR (actual.y, expected.y, 1e-4f);
    EXPECT_NEAR (actual.z, expected.z, 1e-4f);
}
} // namespace

TEST (SceneView, TopViewPlacesTheRoomCentreAtTheViewCentre)
{
    tsy::SceneEditor view;
    view.zoom = 0.5;
    view.setSize (400, 300);
    view.rebuildViewMatrix (0.0f, 0.0f);

    // The shorter side sets the scale: 300 * 0.5 = 150 px per room unit, so x = 1 lands at 200 +
    // 150 = 350 and y = 1 at 150 - 150 = 0. The height has no effect from above.
    expectPoint (tsy::projectToScreen (view, { 0, 0, 0.5f }), { 200, 150 });
    expectPoint (tsy::projectToScreen (view, { 1, 0, 0.5f }), { 350, 150 });
    expectPoint (tsy::projectToScreen (view, { 0, 1, 0 }), { 200, 0 });

    // Seen from the side (tilt 90) the height points up on the screen.
    view.rebuildViewMatrix (0.0f, 90.0f);
    // The room's middle height of 0.5 sits at the view's centre, so height 1.0 lies 0.5 * 150 = 75
    // px above 150. The y of 0.7 is depth here and does not move the point.
    expectPoint (tsy::projectToScreen (view, { 0, 0.7f, 1.0f }), { 200, 75 });
}

TEST (SceneView, UnprojectingAProjectedPointGivesItBack)
{
    tsy::SceneEditor view;
    view.setSize (500, 400);
    const Vec p (0.3f, -0.2f, 0.4f);

    for (const auto angles : { juce::Point<float> (0, 0), juce::Point<float> (30, 60), juce::Point<float> (-90, 45) })
    {
        SCOPED_TRACE (angles.toString());
        view.rebuildViewMatrix (angles.x, angles.y);
        const auto pixel = tsy::projectToScreen (view, p);
        // A pixel fixes only a ray into the room; the point passed as the third argument settles
        // the depth. With p itself given there, both values of the flag must lead back to p.
        expectVec (tsy::unprojectMouse (view, pixel, p, false), p);
        expectVec (tsy::unprojectMouse (view, pixel, p, true), p);
    }

    // Looking horizontally, the horizontal plane contains the view direction:
    // the ray's origin comes back.
    view.rebuildViewMatrix (0.0f, 90.0f);
    const auto pixel = tsy::projectToScreen (view, p);
    // The ray runs along y, parallel to the plane, so there is no single crossing to return. The
    // result keeps the x and z of p, but its y is 0 instead of -0.2.
    const auto origin = tsy::unprojectToPlane (view, pixel, p, { 0, 0, 1 });
    EXPECT_NEAR (origin.x, p.x, 1e-4f);
    EXPECT_NEAR (origin.z, p.z, 1e-4f);
    EXPECT_NEAR (origin.y, 0.0f, 1e-4f);
}

TEST (SceneView, AttachingDetachingAndDestroyingKeepOneListenerEntry)
{
    RecordingScene scene;
    scene.sendSceneRebuilt(); // no listener yet: nothing happens
    const tsy::Scene::Listener* formerView = nullptr;
    {
        tsy::SceneEditor view;
        // Converted to the listener base while the view is alive; after the block only the address
        // is used, to look for a leftover entry.
        formerView = &view;
        view.setScene (&scene);
        view.setScene (&scene);
        // Attaching builds the components each time, even for the scene already attached, but the
        // old ones are dropped first, so one child remains.
        EXPECT_EQ (scene.created, 2);
        EXPECT_EQ (view.sceneComponents.size(), 1u);

        scene.sendSceneRebuilt();
        EXPECT_EQ (scene.created, 3); // once, not once per attach
        EXPECT_EQ (view.sceneComponents.size(), 1u);

        scene.sendSceneChanged();
        // Exactly one layout: neither attaching nor rebuilding laid out this view, which was never
        // given a size.
        EXPECT_EQ (scene.laidOut, 1);
    }
    // The scene outlives the view and must not call it any more.
    EXPECT_FALSE (scene.hasListener (const_cast<tsy::Scene::Listener*> (formerView)));
    scene.sendSceneRebuilt();
    scene.sendSceneChanged();
    EXPECT_EQ (scene.created, 3);
}

TEST (SceneView, OwnedComponentsGoWithRebuildsAndWithTheView)
{
    RecordingScene scene;
    bool gone = false;
    {
        tsy::SceneEditor view;
        view.setScene (&scene);
        // Pushed straight into the owning list without becoming a visible child, so its end
        // depends on that list alone.
        view.sceneComponents.push_back (std::make_unique<Child> (gone));
        scene.sendSceneRebuilt();
        EXPECT_TRUE (gone);

        // Set back so that the next check can pass only through the second child, which goes with
        // the view.
        gone = false;
        view.sceneComponents.push_back (std::make_unique<Child> (gone));
    }
    EXPECT_TRUE (gone);
}

TEST (SceneView, ADestroyedSceneIsNoLongerCalled)
{
    tsy::SceneEditor view;
    view.setSize (400, 400);
    {
        RecordingScene scene;
        view.setScene (&scene);
    }
    // The scene's destruction must clear the view's pointer, as the mouse, resize and paint calls
    // below run with no scene attached.
    EXPECT_EQ (view.getScene(), nullptr);
    view.mouseDown (mouseEvent (view, { 10, 10 }));
    view.mouseUp (mouseEvent (view, { 10, 10 }));
    view.resized();
    juce::Image image (juce::Image::ARGB, 400, 400, true);
    juce::Graphics g (image);
    view.paint (g);
    // The image starts out transparent, so opaque black shows that the view fills its background
    // even without a scene.
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::black);
}

TEST (SceneView, CameraGesturesTurnTheViewAndOtherEventsReachTheScene)
{
    RecordingScene scene;
    tsy::SceneEditor view;
    view.setSize (400, 400);
    view.setScene (&scene);

    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto altLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);

    // A plain left drag is no camera gesture, so press, drag and release all go to the scene.
    view.mouseDown (mouseEvent (view, { 100, 100 }));
    view.mouseDrag (mouseEvent (view, { 110, 100 }));
    view.mouseUp (mouseEvent (view, { 110, 100 }));
    EXPECT_EQ (scene.downs, 1);
    EXPECT_EQ (scene.drags, 1);
    EXPECT_EQ (scene.ups, 1);

    view.orbit = 19.0;
    view.tilt = 63.0;
    view.refresh (false);
    const auto layoutsBefore = scene.laidOut;
    EXPECT_GT (layoutsBefore, 0); // the new angles laid the scene out

    int modeCalls = 0;
    // Starts from a preset mode, so that the first camera drag has a mode to leave and the
    // callback something to report.
    view.viewMode = tsy::SceneEditor::ViewMode::top;
    view.onViewModeChanged = [&] (tsy::SceneEditor::ViewMode mode)
    {
        ++modeCalls;
        EXPECT_EQ (mode, tsy::SceneEditor::ViewMode::perspective);
    };

    view.mouseDown (mouseEvent (view, { 100, 200 }, right));
    view.mouseDrag (mouseEvent (view, { 200, 200 }, right));
    // 100 px of a 400 px wide view make 100 / 400 * 360 = 90 degrees, and 19 + 90 = 109 stops at
    // the limit of 90.
    EXPECT_DOUBLE_EQ ((double) view.orbit.getValue(), 90.0); // 19 + 90, clamped
    EXPECT_EQ (view.viewMode, tsy::SceneEditor::ViewMode::perspective);
    EXPECT_EQ (modeCalls, 1);

    view.refresh (false);
    EXPECT_GT (scene.laidOut, layoutsBefore);
    // The drag changes only the orbit value; the matrix takes it over in the refresh above.
    EXPECT_NEAR (view.viewMatrix.mat[0], 0.0f, 1e-6f); // cos 90

    view.mouseDown (mouseEvent (view, { 200, 200 }, altLeft));
    view.mouseDrag (mouseEvent (view, { 200, 100 }, altLeft));
    // Dragging up raises the tilt at the same rate: 100 of 400 px add 90 degrees, and 153 is cut
    // to 90.
    EXPECT_DOUBLE_EQ ((double) view.tilt.getValue(), 90.0); // 63 + 90, clamped
    view.mouseUp (mouseEvent (view, { 200, 100 }, altLeft));

    EXPECT_EQ (scene.downs, 1);
    EXPECT_EQ (scene.drags, 1);
    EXPECT_EQ (scene.ups, 2); // mouse-ups always reach the scene
    // The view was already in perspective mode when the second gesture began, so the callback did
    // not run again.
    EXPECT_EQ (modeCalls, 1);
}

TEST (SceneView, ResetClearsTheDirtyFlag)
{
    tsy::SceneEditor view;
    view.setSize (40, 30);
    // Gives the flag a known start, whatever the resize did to it.
    view.reset();
    EXPECT_FALSE (view.isDirty());
    view.markDirty();
    EXPECT_TRUE (view.isDirty());
    view.reset();
    EXPECT_FALSE (view.isDirty());
}
