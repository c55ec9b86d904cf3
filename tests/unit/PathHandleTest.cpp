/*
 * Drives the draggable handles of path points with made-up mouse events and checks what reaches
 * the path tree. An event goes to a handle, the handle edits its point through the scene, and the
 * view listening to that tree moves or rebuilds its handles. The fixture joins a fake engine, a
 * recording pointer warp, the scene and a 500 pixel top view. Coordinates from -1 to 1 map to
 * pixels with y upwards, so (0.2, 0.4) lies at (300, 150).
 */
#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "scene/PathDragger.h"
#include "scene/PathScene.h"

using namespace scene_testing;

namespace
{
using Mods = juce::ModifierKeys;

// A path scene with two points shown in a 500 by 500 top view that listens
// to it, so that the scene's handles are real and rebuilt with the tree.
struct PathHandleFixture : ::testing::Test
{
    // The view gets its scene before the path is loaded, so the handles arise from the view's
    // reaction to the tree.
    PathHandleFixture()
    {
        makeTopView (view, 500);
        scene.setPointerWarp (warp);
        view.setScene (&scene);

        juce::ValueTree path ("path");
        path.appendChild (juce::ValueTree ("point", { { "x", 0.2 }, { "y", 0.4 }, { "z", 0.5 } }), nullptr);
        path.appendChild (juce::ValueTree ("point", { { "x", -0.6 }, { "y", -0.2 }, { "z", 0.3 } }), nullptr);
        // Loaded without an undo manager, so an undo in a test can only take back that test's own
        // edits.
        scene.loadPath (path, nullptr);
    }

    // Looks the handle up on each call, because a change in the number of points may replace the
    // components. A reference kept across such a change can dangle.
    trv::PathDragger& handle (size_t index)
    {
        return *dynamic_cast<trv::PathDragger*> (view.sceneComponents.at (index).get());
    }

    // A ValueTree shares its data, so setting a property on the result edits the scene's own path.
    juce::ValueTree point (int index) { return scene.getPathTree().getChild (index); }

    // Mouse events given to a handle, with positions in the view's pixels.
    void press (trv::PathDragger& h, juce::Point<float> pixel, Mods mods = Mods::leftButtonModifier)
    {
        // Handles expect positions in their own coordinates, so the event is converted from the
        // view's.
        h.mouseDown (mouseEvent (view, pixel, mods).getEventRelativeTo (&h));
    }
    void drag (trv::PathDragger& h, juce::Point<float> pixel, Mods mods = Mods::leftButtonModifier)
    {
        h.mouseDrag (mouseEvent (view, pixel, mods).getEventRelativeTo (&h));
    }

    FakeEngine engine;
    RecordingWarp warp;
    trv::PathScene scene { engine };
    // Declared last and so destroyed first, while the scene it listens to still exists.
    tsy::SceneEditor view;
};
} // namespace

TEST_F (PathHandleFixture, EachPointGetsAHandleCentredOnItsPixel)
{
    ASSERT_EQ (view.sceneComponents.size(), 2u);
    EXPECT_EQ (handle (0).getBounds(), juce::Rectangle<int> (290, 140, 20, 20)); // (300, 150)
    EXPECT_EQ (handle (1).getBounds(), juce::Rectangle<int> (90, 290, 20, 20));  // (100, 300)
    EXPECT_EQ (handle (0).getParentComponent(), &view);

    // Moving a point re-places the handles without making new ones.
    auto* first = &handle (0);
    point (0).setProperty ("x", 0.0, nullptr);
    // The same address shows that the component was kept. Replacing it during a drag would destroy
    // the handle that is receiving the mouse.
    EXPECT_EQ (&handle (0), first);
    EXPECT_EQ (handle (0).getBounds(), juce::Rectangle<int> (240, 140, 20, 20));
}

TEST_F (PathHandleFixture, ClicksSelectByButton)
{
    struct Listener : trv::PathScene::SelectionListener
    {
        void selectedPointChanged() override { ++changes; }
        int changes = 0;
    } listener;
    scene.addSelectionListener (&listener);
    const auto& changes = listener.changes;

    // A right click must leave the selection alone and notify nobody.
    press (handle (1), pixelOf (-0.6f, -0.2f, 500), Mods::rightButtonModifier);
    EXPECT_FALSE (scene.selectedPoint.isValid());
    EXPECT_FALSE (handle (1).isSelected());
    EXPECT_EQ (changes, 0);

    press (handle (0), pixelOf (0.2f, 0.4f, 500));
    EXPECT_TRUE (handle (0).isSelected());
    EXPECT_EQ (scene.selectedPoint, point (0));

    // The middle button selects the point but leaves the handles' flags.
    press (handle (1), pixelOf (-0.6f, -0.2f, 500), Mods::middleButtonModifier);
    // The scene's selected point and the handles' own flags are separate states, and here they
    // differ: the scene names point 1 while handle 0 is still marked.
    EXPECT_EQ (scene.selectedPoint, point (1));
    EXPECT_TRUE (handle (0).isSelected());
    EXPECT_FALSE (handle (1).isSelected());

    press (handle (1), pixelOf (-0.6f, -0.2f, 500));
    EXPECT_FALSE (handle (0).isSelected());
    EXPECT_TRUE (handle (1).isSelected());
    // Only requires that listeners were told, not how often, as one click may notify more than
    // once.
    EXPECT_GT (changes, 0);
    // The listener is a local object and the scene outlives it, so it must be removed before the
    // test returns.
    scene.removeSelectionListener (&listener);
}

TEST_F (PathHandleFixture, DragMovesThePointAtItsHeightAndStopsAtTheWalls)
{
    press (handle (0), pixelOf (0.2f, 0.4f, 500));
    drag (handle (0), pixelOf (0.5f, -0.1f, 500));
    EXPECT_NEAR ((double) point (0)["x"], 0.5, 1e-5);
    EXPECT_NEAR ((double) point (0)["y"], -0.1, 1e-5);
    EXPECT_NEAR ((double) point (0)["z"], 0.5, 1e-5);
    EXPECT_EQ (handle (0).getBounds(), juce::Rectangle<int> (365, 265, 20, 20));

    // This pixel lies outside the view and would map to about (2.6, 2.2), so both coordinates stop
    // at 1 and the height is untouched.
    drag (handle (0), { 900.0f, -300.0f });
    EXPECT_DOUBLE_EQ ((double) point (0)["x"], 1.0);
    EXPECT_DOUBLE_EQ ((double) point (0)["y"], 1.0);
    EXPECT_NEAR ((double) point (0)["z"], 0.5, 1e-5);

    engine.undoManager.undo();
    // A single undo goes back to 0.2, not to 0.5, so the two drags after one press form one
    // transaction.
    EXPECT_NEAR ((double) point (0)["x"], 0.2, 1e-5);
}

TEST_F (PathHandleFixture, ShiftDragChangesTheHeightWhileThePointerStaysPut)
{
    const auto start = pixelOf (0.2f, 0.4f, 500);
    const auto shift = Mods (Mods::leftButtonModifier | Mods::shiftModifier);
    press (handle (0), start);

    drag (handle (0), start - juce::Point<float> (0, 50), shift); // 50 px up on a 500 px view
    // The height gained is the pixel distance over the view size: 50 / 500 = 0.1, which lifts 0.5
    // to 0.6.
    EXPECT_NEAR ((double) point (0)["z"], 0.6, 1e-5);
    EXPECT_NEAR ((double) point (0)["x"], 0.2, 1e-6);
    ASSERT_EQ (warp.positions.size(), 1u);
    // The pointer is sent back to where the press began, so the next shift drag is again measured
    // from that pixel.
    EXPECT_EQ (warp.positions[0], start.toInt());

    drag (handle (0), start - juce::Point<float> (0, 400), shift);
    EXPECT_DOUBLE_EQ ((double) point (0)["z"], 1.0);
    // Moving 600 px down means 1.2 in height, more than the full range, so the point must stop at
    // 0.
    drag (handle (0), start + juce::Point<float> (0, 600), shift);
    EXPECT_DOUBLE_EQ ((double) point (0)["z"], 0.0);
}

TEST_F (PathHandleFixture, DoubleClickAndMenuActionsEditTheTree)
{
    // A missing "smooth" counts as true, so the first toggle writes false.
    handle (0).mouseDoubleClick (mouseEvent (view, pixelOf (0.2f, 0.4f, 500)).getEventRelativeTo (&handle (0)));
    EXPECT_TRUE (point (0).hasProperty ("smooth"));
    EXPECT_FALSE ((bool) point (0)["smooth"]);

    handle (0).toggleClose();
    EXPECT_TRUE ((bool) scene.getPathTree()["close"]);

    // Separates the deletions from the edits above, so that the undo further down does not also
    // reverse the close flag.
    engine.undoManager.beginNewTransaction();
    // Kept because the index shifts: once the first point is gone, this one must be found at index
    // 0.
    const auto second = point (1);
    handle (0).deletePoint(); // the view deletes every handle
    ASSERT_EQ (scene.getPathTree().getNumChildren(), 1);
    EXPECT_EQ (point (0), second);
    ASSERT_EQ (view.sceneComponents.size(), 1u);

    handle (0).deletePoint();
    EXPECT_EQ (scene.getPathTree().getNumChildren(), 0);
    EXPECT_TRUE (view.sceneComponents.empty());

    engine.undoManager.undo(); // one transaction: both deletions come back
    ASSERT_EQ (scene.getPathTree().getNumChildren(), 2);
    // Deletes the points but keeps the path's own properties, so the path is still marked closed
    // afterwards.
    handle (1).deleteAllPoints();
    EXPECT_EQ (scene.getPathTree().getNumChildren(), 0);
    EXPECT_TRUE ((bool) scene.getPathTree()["close"]);
}

TEST_F (PathHandleFixture, AClickInTheViewAddsAPointWhoseHandleTakesTheDrag)
{
    scene.loadPath (juce::ValueTree ("path"), &engine.undoManager);
    // A click in the top view gives only x and y, so the new point takes its height from the
    // engine's position.
    engine.position = { 0.0f, 0.0f, 0.25f };

    view.mouseDown (mouseEvent (view, pixelOf (-0.5f, 0.5f, 500)));
    ASSERT_EQ (view.sceneComponents.size(), 1u);
    EXPECT_TRUE (handle (0).isSelected());
    EXPECT_EQ (scene.selectedPoint, point (0));
    EXPECT_NEAR ((double) point (0)["z"], 0.25, 1e-5);

    // Sent to the view, where the press began, although the handle appeared only during that
    // press. The view has to pass the drag on to it.
    view.mouseDrag (mouseEvent (view, pixelOf (0.5f, 0.5f, 500)));
    EXPECT_NEAR ((double) point (0)["x"], 0.5, 1e-5);
    EXPECT_NEAR ((double) point (0)["y"], 0.5, 1e-5);
}

TEST_F (PathHandleFixture, ASelectedHandleIsFilled)
{
    const auto centreOf = [] (trv::PathDragger& h)
    {
        // Same size as a handle and fully transparent at first, so a pixel with alpha 0 is one the
        // handle did not paint.
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (image);
        h.paint (g);
        // One pixel in the middle, painted only when selected, and one near the left edge that
        // falls on the ring.
        return std::make_pair (image.getPixelAt (10, 10), image.getPixelAt (3, 10));
    };
    const auto red = juce::Colour (0xffb75757);

    EXPECT_EQ (centreOf (handle (0)).first.getAlpha(), 0);
    EXPECT_EQ (centreOf (handle (0)).second, red); // on the ring

    press (handle (0), pixelOf (0.2f, 0.4f, 500));
    EXPECT_EQ (centreOf (handle (0)).first, red);
}
