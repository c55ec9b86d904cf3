/*
 * Exercises a path scene through the one value tree it hands out. Tests load a path, edit that
 * tree or click in a top view, then compare geometry, undo steps and selection with the result
 * expected. Edits go through the undo manager of a fake engine, and the geometry has already
 * followed when the edit returns. Selection listeners also get a second, deferred call, which
 * needs the message loop to run. The fixture's click helper hands its mouse event straight to the
 * scene, not through the view.
 */
#include <gtest/gtest.h>

#include "CapturingLogger.h"

#include "MessageLoopSupport.h"
#include "SceneTestSupport.h"
#include "scene/PathScene.h"

using namespace scene_testing;

namespace
{
using Vec = juce::Vector3D<float>;

// Writes without an undo manager, so building the input leaves no undo step. Points are marked not
// smooth, which makes the sides between them straight and their middles easy to predict.
juce::ValueTree pathOf (std::initializer_list<Vec> points, bool close)
{
    juce::ValueTree path ("path");
    path.setProperty ("close", close, nullptr);
    for (const auto& p : points)
        path.appendChild (juce::ValueTree ("point", { { "x", p.x }, { "y", p.y }, { "z", p.z }, { "smooth", false } }), nullptr);
    return path;
}

// The tree holds coordinates as doubles, hence the two casts. A missing property reads as 0 here.
Vec positionOf (const juce::ValueTree& point)
{
    return { (float) (double) point["x"], (float) (double) point["y"], (float) (double) point["z"] };
}

// Records the mouse events a point handle would get.
struct HandleStandIn : juce::Component
{
    void mouseDown (const juce::MouseEvent& e) override { downs.push_back (e.position); }
    void mouseDrag (const juce::MouseEvent& e) override { drags.push_back (e.position); }
    std::vector<juce::Point<float>> downs, drags;
};

struct RecordingListener : tsy::Scene::Listener
{
    void sceneRebuilt (tsy::Scene&) override { ++rebuilt; }
    void sceneChanged (tsy::Scene&) override { ++changed; }
    void sceneRepaint (tsy::Scene&) override {}
    int rebuilt = 0, changed = 0;
};

// A path scene shown in a 400 by 400 top view (see makeTopView), without
// the view listening, so that stand-ins placed in its list stay there.
struct PathSceneFixture : ::testing::Test
{
    PathSceneFixture() { makeTopView (view); }

    HandleStandIn& addStandIn()
    {
        auto handle = std::make_unique<HandleStandIn>();
        // Taken before the move below empties the pointer. The component itself stays at its
        // address, now owned by the view's list.
        auto& ref = *handle;
        view.addAndMakeVisible (ref);
        ref.setBounds (0, 0, 20, 20);
        view.sceneComponents.push_back (std::move (handle));
        return ref;
    }

    void click (float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        scene.mouseDown (view, mouseEvent (view, pixelOf (x, y), mods));
    }

    // Declared before the scene that is constructed from it, so that it is destroyed after the
    // scene.
    FakeEngine engine;
    trv::PathScene scene { engine };
    tsy::SceneEditor view;
};
} // namespace

TEST_F (PathSceneFixture, LoadsFillTheScenesOneTreeAndEditsFollowIt)
{
    RecordingListener listener;
    scene.addListener (&listener);
    // A value tree is a handle to shared data, and comparing two of them tests identity, not
    // content. The check after the load therefore shows that the scene refilled this same tree.
    auto live = scene.getPathTree();

    auto path = pathOf ({ { -0.5f, -0.5f, 0 }, { 0.5f, -0.5f, 0 }, { 0.5f, 0.5f, 0 }, { -0.5f, 0.5f, 0 } }, true);
    engine.undoManager.beginNewTransaction ("Loading path");
    scene.loadPath (path, &engine.undoManager);
    EXPECT_EQ (scene.getPathTree(), live);
    EXPECT_TRUE (live.isEquivalentTo (path));
    EXPECT_EQ (scene.geometry.points.size(), 4u);
    EXPECT_TRUE (scene.geometry.closed);
    // A closed path has as many segments as points, because the last one leads back to point 0.
    // Opened further down, the same four points give three.
    EXPECT_EQ (scene.geometry.segmentStarts.size(), 4u);
    EXPECT_EQ (listener.rebuilt, 1);

    // The loaded tree was copied: editing it changes nothing.
    path.getChild (0).setProperty ("x", 0.9, nullptr);
    EXPECT_FLOAT_EQ (scene.geometry.points[0].x, -0.5f);

    // A property change re-places, a new child rebuilds, and each edit
    // publishes exactly once.
    const auto index = scene.geometry.getPublishedIndex();
    engine.undoManager.beginNewTransaction();
    live.getChild (0).setProperty ("x", -0.75, &engine.undoManager);
    EXPECT_FLOAT_EQ (scene.geometry.points[0].x, -0.75f);
    // The count was still 0 before this edit, so the load was reported as a rebuild and not as a
    // change as well.
    EXPECT_EQ (listener.changed, 1);
    EXPECT_EQ (scene.geometry.getPublishedIndex(), (index + 1) % 16);

    engine.undoManager.beginNewTransaction();
    live.setProperty ("close", false, &engine.undoManager);
    EXPECT_FALSE (scene.geometry.closed);
    EXPECT_EQ (scene.geometry.segmentStarts.size(), 3u);

    engine.undoManager.beginNewTransaction();
    scene.insertPoint ({ 0, 0, 1 }, 2, &engine.undoManager);
    EXPECT_EQ (listener.rebuilt, 2);
    EXPECT_FLOAT_EQ (scene.geometry.points[2].z, 1.0f);

    // Each edit above opened its own transaction, so the undos peel them off one at a time in
    // reverse: the inserted point, the opened path, then the moved x.
    engine.undoManager.undo();
    EXPECT_EQ (scene.geometry.points.size(), 4u);
    engine.undoManager.undo();
    EXPECT_TRUE (scene.geometry.closed);
    engine.undoManager.undo();
    EXPECT_FLOAT_EQ (scene.geometry.points[0].x, -0.5f);

    // The load itself is the last step back: the scene's empty path returns.
    engine.undoManager.undo();
    EXPECT_EQ (live.getNumChildren(), 0);
    EXPECT_TRUE (scene.geometry.points.empty());
    engine.undoManager.redo();
    EXPECT_EQ (scene.geometry.points.size(), 4u);

    // The listener is a local that dies before the fixture's scene, so it has to be unregistered
    // here.
    scene.removeListener (&listener);
}

TEST_F (PathSceneFixture, MissingPropertiesHaveTheirDefaults)
{
    juce::ValueTree path ("path");
    // A point without properties lies at the origin and is smooth, and a path without "close" is
    // open.
    path.appendChild (juce::ValueTree ("point"), nullptr);
    path.appendChild (juce::ValueTree ("point", { { "x", 0.5 }, { "smooth", false } }), nullptr);
    scene.loadPath (path, &engine.undoManager);

    ASSERT_EQ (scene.geometry.points.size(), 2u);
    EXPECT_FALSE (scene.geometry.closed);
    EXPECT_TRUE (scene.geometry.points[0].smooth);
    EXPECT_EQ (scene.geometry.points[0].x, 0.0f);
    EXPECT_EQ (scene.geometry.points[0].z, 0.0f);
    EXPECT_FALSE (scene.geometry.points[1].smooth);
    EXPECT_FLOAT_EQ (scene.geometry.points[1].x, 0.5f);
}

TEST_F (PathSceneFixture, ATreeOfAnotherTypeIsReportedAndIgnored)
{
    scene.loadPath (pathOf ({ { 0.1f, 0.2f, 0.3f } }, false), &engine.undoManager);
    const auto before = scene.getPathTree();

    testing_support::CapturingLogger log;
    scene.loadPath (juce::ValueTree ("Renderer"), &engine.undoManager);
    EXPECT_TRUE (log.text().contains ("Loading path mismatch: Renderer")) << log.text();
    // The tree keeps its identity across accepted loads too, so it is the surviving single point
    // below that shows nothing was replaced.
    EXPECT_EQ (scene.getPathTree(), before);
    EXPECT_EQ (scene.geometry.points.size(), 1u);
}

TEST_F (PathSceneFixture, AClickAwayFromThePathAppendsAPointInTheRoom)
{
    // A top view supplies x and y only, so the new point takes its z from the engine's source
    // position. Coordinates slightly outside the room are pulled to its wall, as 1.1 to 1.0 and
    // -1.15 to -1.0. At 1.3 the click adds nothing, whether it is x or the source's z that lies
    // too far out.
    struct Case { float x, y, sourceZ; bool added; Vec expected; };
    const Case cases[] = {
        { 0.25f, -0.5f, 0.3f, true, { 0.25f, -0.5f, 0.3f } },
        { 1.1f, 0.0f, 0.3f, true, { 1.0f, 0.0f, 0.3f } },
        { 0.0f, -1.15f, 1.1f, true, { 0.0f, -1.0f, 1.0f } },
        { 1.3f, 0.0f, 0.3f, false, {} },
        { 0.0f, 0.0f, 1.3f, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        scene.loadPath (juce::ValueTree ("path"), &engine.undoManager);
        // The source's x and y differ from those of the clicks, so a point placed at the source
        // instead of the mouse would be noticed.
        engine.position = { 0.9f, 0.9f, c.sourceZ };
        click (c.x, c.y);

        ASSERT_EQ (scene.getPathTree().getNumChildren(), c.added ? 1 : 0);
        if (! c.added)
            continue;
        const auto point = scene.getPathTree().getChild (0);
        EXPECT_TRUE (point["x"].isDouble());
        // Left out rather than written, so the new point takes the default, which is smooth.
        EXPECT_FALSE (point.hasProperty ("smooth"));
        const auto p = positionOf (point);
        EXPECT_NEAR (p.x, c.expected.x, 1e-5f);
        EXPECT_NEAR (p.y, c.expected.y, 1e-5f);
        EXPECT_NEAR (p.z, c.expected.z, 1e-5f);
        EXPECT_EQ (engine.undoManager.getUndoDescription(), "Add point");
    }
}

TEST_F (PathSceneFixture, AClickNearThePathInsertsAPointOnItsSegment)
{
    // Corner points make straight sides; a side of length 1 has 1024 vertices
    // and its vertex 512 lies at its middle.
    struct Case { float x, y; int index; Vec vertex; };
    // Both clicks fall 0.05 beside a side. The first side runs from point 0 to point 1, so its new
    // point gets index 1. The closing side starts at point 3, so its new point goes to the end, at
    // index 4.
    const Case cases[] = {
        { 0.0f, -0.45f, 1, { 0.0f, -0.5f, 0.0f } }, // first side
        { -0.45f, 0.0f, 4, { -0.5f, 0.0f, 0.0f } }, // closing side, back to point 0
    };
    for (const auto& c : cases)
    {
        scene.loadPath (pathOf ({ { -0.5f, -0.5f, 0 }, { 0.5f, -0.5f, 0 }, { 0.5f, 0.5f, 0 }, { -0.5f, 0.5f, 0 } }, true),
                        &engine.undoManager);
        click (c.x, c.y);

        ASSERT_EQ (scene.getPathTree().getNumChildren(), 5);
        const auto inserted = positionOf (scene.getPathTree().getChild (c.index));
        // Neighbouring vertices on such a side are about 1/1024, or 0.00098, apart, so along the
        // first side the point may be one vertex off.
        EXPECT_NEAR (inserted.x, c.vertex.x, 1e-3f);
        EXPECT_NEAR (inserted.y, c.vertex.y, 1e-6f);
        EXPECT_EQ (scene.selectedIndex, c.index);
        EXPECT_EQ (engine.undoManager.getUndoDescription(), "Insert point");

        // Takes back the insertion but not the load before it, so the click must have opened a
        // transaction of its own.
        engine.undoManager.undo();
        EXPECT_EQ (scene.getPathTree().getNumChildren(), 4);
    }
}

TEST_F (PathSceneFixture, TheClickAndItsDragGoToTheNewPointsHandle)
{
    auto& first = addStandIn();
    auto& second = addStandIn();
    // Moved off the origin so that the shift from view to handle coordinates shows in the recorded
    // positions.
    second.setTopLeftPosition (100, 50);

    click (0.0f, 0.0f);
    // The path was empty before the click, yet the index is 1: it is that of the last handle in
    // the view's list.
    EXPECT_EQ (scene.selectedIndex, 1);
    EXPECT_TRUE (first.downs.empty());
    ASSERT_EQ (second.downs.size(), 1u);
    EXPECT_EQ (second.downs[0], pixelOf (0, 0) - juce::Point<float> (100, 50));

    scene.mouseDrag (view, mouseEvent (view, { 110, 60 }));
    ASSERT_EQ (second.drags.size(), 1u);
    // The view position (110, 60) less the handle's corner (100, 50).
    EXPECT_EQ (second.drags[0], juce::Point<float> (10, 10));

    // Modifier drags belong to no handle.
    scene.mouseDrag (view, mouseEvent (view, { 120, 60 }, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (second.drags.size(), 1u);

    // The handle is looked up by the selected index at the time of each drag, so changing the
    // index redirects the next one.
    scene.selectedIndex = 0;
    scene.mouseDrag (view, mouseEvent (view, { 5, 5 }));
    EXPECT_EQ (first.drags.size(), 1u);
}

TEST_F (PathSceneFixture, SelectionListenersHearNowAndOnceMoreLaterWhileTheSceneLives)
{
    struct Listener : trv::PathScene::SelectionListener
    {
        void selectedPointChanged() override { ++calls; }
        int calls = 0;
    } first, second, shortLivedListener;

    {
        // Destroyed at the end of this block with its deferred call still pending. The listener is
        // declared outside, so its count can be read after the messages have run.
        FakeEngine otherEngine;
        trv::PathScene shortLived (otherEngine);
        shortLived.addSelectionListener (&shortLivedListener);
        shortLived.setSelectedPointConfig (juce::ValueTree ("point"));
        EXPECT_EQ (shortLivedListener.calls, 1);
    }

    // Two editors' panels listen at once; neither displaces the other.
    scene.addSelectionListener (&first);
    scene.addSelectionListener (&second);
    const juce::ValueTree point ("point");
    scene.setSelectedPointConfig (point);
    EXPECT_EQ (scene.selectedPoint, point);
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 1);

    // Removed between the immediate and the deferred call. The deferred one goes to those
    // registered when it runs, so this count stays at 1.
    scene.removeSelectionListener (&second); // one editor closes
    testing_support::flushMessages();
    EXPECT_EQ (first.calls, 2);
    EXPECT_EQ (second.calls, 1);
    EXPECT_EQ (shortLivedListener.calls, 1); // the destroyed scene's deferred call was dropped
    scene.removeSelectionListener (&first);
}

TEST_F (PathSceneFixture, TheSelectionGoesWithItsPoint)
{
    struct Listener : trv::PathScene::SelectionListener
    {
        void selectedPointChanged() override { ++calls; }
        int calls = 0;
    } listener;
    scene.addSelectionListener (&listener);

    scene.loadPath (pathOf ({ { 0.1f, 0.2f, 0 }, { 0.3f, 0.4f, 0 } }, false), &engine.undoManager);
    auto live = scene.getPathTree();

    // Deleting the selected point, or undoing its addition, clears the selection.
    scene.setSelectedPointConfig (live.getChild (1));
    // The selected point moves from index 1 to index 0 here. The selection holds the tree node and
    // not its index, so it survives.
    live.removeChild (0, &engine.undoManager);
    EXPECT_TRUE (scene.selectedPoint.isValid()); // another point went
    live.removeChild (0, &engine.undoManager);
    EXPECT_FALSE (scene.selectedPoint.isValid());
    // One call for selecting and one for clearing; removing the other point made none. The
    // deferred calls are not in this count, as no messages have been dispatched.
    EXPECT_EQ (listener.calls, 2);

    // So does a load, which replaces every point.
    scene.loadPath (pathOf ({ { 0.5f, 0.5f, 0 } }, false), &engine.undoManager);
    scene.setSelectedPointConfig (live.getChild (0));
    // The coordinates are the same as before, but the points are new nodes, so the selection
    // cannot carry over.
    scene.loadPath (pathOf ({ { 0.5f, 0.5f, 0 } }, false), &engine.undoManager);
    EXPECT_FALSE (scene.selectedPoint.isValid());
    scene.removeSelectionListener (&listener);
}
