/*
 * Keeps a smoothed path in step with an editable tree of points, and turns clicks in the view into
 * new points. Each edit of the tree comes back through a listener callback to treeChanged, which
 * rebuilds the geometry and then notifies the scene's listeners. While an edit batch is open,
 * treeChanged only records what happened, and editBatchEnded replays it once. A click takes the
 * same route: mouseDown edits the tree and lets the callbacks do the rest. Painting and hit
 * testing read the finished geometry, while the position source and pan box come from the engine.
 */
#include "scene/PathScene.h"

#include <cmath>

#include "scene/PathDragger.h"
#include "scene/SceneDrawing.h"
#include "services/Logger.h"
#include "services/TreeLimits.h"
#include "toolkit/ColourPalette.h"
#include "toolkit/SceneEditor.h"
#include "toolkit/StatusLabel.h"

namespace trv
{
namespace
{
const juce::Identifier pathType ("path"), pointType ("point");
using namespace pathPointIds;

// Clicks whose plane hit lies this far outside the room do nothing.
bool isNearRoom (juce::Vector3D<float> p)
{
    // Leaves a margin of 0.2 around the room: x = 1.15 counts as near, x = 1.25 does not. A NaN
    // coordinate fails its comparison, so such a hit is refused too.
    return std::abs (p.x) <= 1.2f && std::abs (p.y) <= 1.2f && p.z >= -0.2f && p.z <= 1.2f;
}

// The view component at an index, or the last one when the index is not valid.
juce::Component* handleAt (tsy::SceneEditor& view, int index)
{
    auto& list = view.sceneComponents;
    if (list.empty())
        return nullptr;
    if (index < 0 || index >= (int) list.size())
        return list.back().get();
    return list[(size_t) index].get();
}
} // namespace

PathScene::PathScene (SceneEngine& owner)
    : engine (owner)
{
    // JUCE reports changes of child trees to their parent's listeners as well, so this one
    // registration also covers the coordinates of each point.
    pathTree.addListener (this);
    edits.addClient (this);
}

PathScene::~PathScene()
{
    edits.removeClient (this);
    pathTree.removeListener (this);
}

void PathScene::loadPath (const juce::ValueTree& tree, juce::UndoManager* undoManager)
{
    // A tree of another type is refused before the batch opens, so the current path stays as it
    // is.
    if (! tree.hasType (pathType))
    {
        tsy::Logger::logFault ("Loading path mismatch: " + tree.getType().toString());
        return;
    }

    // The scene is rebuilt even when the load changed nothing.
    const tsy::EditBatch::Scope batch (edits, undoManager);
    pointsChangedInBatch = changedInBatch = true;
    pathTree.copyPropertiesAndChildrenFrom (tree, undoManager);
}

void PathScene::limitPath (juce::ValueTree& path)
{
    tsy::limitChildren (path, PathGeometry::maxPoints, "Path points beyond " + juce::String (PathGeometry::maxPoints) + " left out: ");
}

void PathScene::rebuildPath()
{
    // Points go over in tree order, since mouseDown uses positions in the geometry as child
    // indices. A missing coordinate reads as 0 and a missing smooth flag as true.
    std::vector<PathPoint> points;
    points.reserve ((size_t) pathTree.getNumChildren());
    for (const auto& child : pathTree)
        points.push_back ({ (float) (double) child.getProperty (xId, 0.0),
                            (float) (double) child.getProperty (yId, 0.0),
                            (float) (double) child.getProperty (zId, 0.0),
                            (bool) child.getProperty (smoothId, true) });

    // One publication per rebuild keeps bursts of edits from running round the ring.
    geometry.setPath (std::move (points), (bool) pathTree.getProperty (closeId, false));
}

juce::String PathScene::findInsertionFault (const juce::ValueTree& path)
{
    // With a limit of 1024, a path of 1023 points takes one more and a path of 1024 refuses.
    if (path.getNumChildren() >= PathGeometry::maxPoints)
        return "A path holds at most " + juce::String (PathGeometry::maxPoints) + " points";
    return {};
}

bool PathScene::insertPoint (juce::Vector3D<float> position, int index, juce::UndoManager* undoManager)
{
    if (! pathTree.isValid() || findInsertionFault (pathTree).isNotEmpty())
        return false;

    // The coordinates are set without the undo manager, before the point joins the path. Only
    // addChild is recorded, so one undo step removes the whole point, and the listener hears of
    // one added child.
    juce::ValueTree point (pointType);
    point.setProperty (xId, (double) position.x, nullptr);
    point.setProperty (yId, (double) position.y, nullptr);
    point.setProperty (zId, (double) position.z, nullptr);
    pathTree.addChild (point, index, undoManager);
    return true;
}

void PathScene::setSelectedPointConfig (juce::ValueTree point)
{
    // Stored before any listener is called, because selectedPointChanged carries no argument and
    // listeners have to read the new selection from here.
    selectedPoint = point;
    if (selectionListeners.isEmpty())
        return;

    // The deferred call is dropped once the scene is gone.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<tsy::Scene> (this)]
    {
        if (auto* scene = dynamic_cast<PathScene*> (weak.get()))
            scene->selectionListeners.call ([] (SelectionListener& l) { l.selectedPointChanged(); });
    });
    selectionListeners.call ([] (SelectionListener& l) { l.selectedPointChanged(); });
}

void PathScene::dropSelectionIfGone()
{
    // Compares the parent, not the index, so a point that only moves within the path stays
    // selected.
    if (selectedPoint.isValid() && selectedPoint.getParent() != pathTree)
        setSelectedPointConfig ({});
}

void PathScene::createComponents (tsy::SceneEditor& view)
{
    // Handles are appended in tree order, so that handleAt can look one up by its point index.
    // Nothing is cleared here: handles left in the list would shift those indices.
    for (const auto& point : pathTree)
    {
        auto handle = std::make_unique<PathDragger> (view, *this, point);
        handle->place();
        view.repaint();
        view.addAndMakeVisible (*handle);
        view.sceneComponents.push_back (std::move (handle));
    }
}

void PathScene::layoutComponents (tsy::SceneEditor& view)
{
    for (auto& component : view.sceneComponents)
        if (auto* handle = dynamic_cast<PathDragger*> (component.get()))
        {
            handle->place();
            view.repaint();
        }
}

void PathScene::paintBackground (tsy::SceneEditor& view, juce::Graphics& g)
{
    paintRoom (view, g, engine.getPublishedPosition(), engine.getPanBox());
}

tsy::Scene::FrameState PathScene::getFrameState (tsy::SceneEditor& view)
{
    const auto source = engine.getPublishedPosition();
    const auto panBox = engine.getPanBox();
    FrameState frame;
    // A float holds whole numbers exactly up to 16777216; beyond that, 16777217 would round to its
    // neighbour. The 24-bit mask keeps successive revisions distinct.
    frame.still = { panBox, (float) (geometry.revision & 0xffffffu) };
    frame.moving = { source.x, source.y, source.z };
    setMovingParts (frame, view, source, source, panBox);
    return frame;
}

void PathScene::paintForeground (tsy::SceneEditor& view, juce::Graphics& g)
{
    const tsy::ColourPalette palette;
    // Has to run before geometry.projected is read below; it returns early when the view matrix
    // has not changed.
    geometry.projectPath (view.viewMatrix);
    paintCachedPath (view, g, geometry.projected, geometry.revision, palette.get (tsy::ColourPalette::red));

    g.setColour (palette.get (tsy::ColourPalette::secondaryText));
    paintSideLabels (view, g);

    paintSourceMarkers (view, g, engine.getPublishedPosition(), engine.getPanBox());
}

void PathScene::mouseDown (tsy::SceneEditor& view, const juce::MouseEvent& e)
{
    // The click lands on the horizontal plane at the source's height or, with Shift held, on the
    // plane through the source that faces the camera.
    const auto p = tsy::unprojectMouse (view, e.position, engine.getPublishedPosition(), e.mods.isShiftDown());
    if (! isNearRoom (p))
        return;

    // The nearest polyline vertex in view units, under the view's current matrix.
    const auto v = e.position.transformedBy (view.screenTransform.inverted());
    const auto& line = geometry.polyline;
    // An empty polyline leaves this at 1000, so the click takes the append branch and line[best]
    // is never read.
    float bestDistance = 1000.0f;
    size_t best = 0;
    for (size_t i = 0; i < line.size(); ++i)
    {
        const auto q = tsy::projectToView (view.viewMatrix, line[i]);
        const float distance = std::hypot (v.x - q.x, v.y - q.y);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }

    // The vertex lies on the segment from point index - 1 to point index.
    int index = 0;
    // Counts the segments starting at or before the nearest vertex. With starts 0, 40 and 90 and
    // best = 55, two pass, so the new point goes in at index 2, between points 1 and 2.
    for (const auto start : geometry.segmentStarts)
    {
        if (start > (int) best)
            break;
        ++index;
    }

    // Asked before a transaction begins, so that a full path leaves the undo history alone and the
    // user sees the reason.
    if (const auto fault = findInsertionFault (pathTree); fault.isNotEmpty())
    {
        tsy::StatusLabel::warnNear (view, fault);
        return;
    }

    auto* undoManager = engine.getUndoManager();
    if (bestDistance < 0.1f)
    {
        if (undoManager != nullptr)
            undoManager->beginNewTransaction ("Insert point");
        // The point goes on the curve itself, not where the click fell. The vertex is passed by
        // value, as the insertion can replace the polyline that line refers to.
        insertPoint (line[best], index, undoManager);
        selectedIndex = index;
    }
    else
    {
        if (undoManager != nullptr)
            undoManager->beginNewTransaction ("Add point");
        insertPoint ({ juce::jlimit (-1.0f, 1.0f, p.x), juce::jlimit (-1.0f, 1.0f, p.y), juce::jlimit (0.0f, 1.0f, p.z) },
                     -1, undoManager);
        // One past the last index: appending to 4 points gives 5, while the handles run from 0 to
        // 4. handleAt then falls back to the last handle, which is the new point's.
        selectedIndex = pathTree.getNumChildren();
    }

    geometry.projectPath (view.viewMatrix);
    sendSceneRebuilt();

    // The new point's handle takes the click, so that the drag moves it on.
    if (auto* handle = handleAt (view, selectedIndex))
        handle->mouseDown (e.getEventRelativeTo (handle));
}

void PathScene::mouseUp (tsy::SceneEditor&, const juce::MouseEvent&) {}

void PathScene::mouseDrag (tsy::SceneEditor& view, const juce::MouseEvent& e)
{
    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
        return;
    if (auto* handle = handleAt (view, selectedIndex))
        handle->mouseDrag (e.getEventRelativeTo (handle));
}

void PathScene::treeChanged (bool pointsChanged)
{
    if (edits.isOpen())
    {
        changedInBatch = true;
        // One added, removed or moved point marks the whole batch, however many plain property
        // edits follow it.
        pointsChangedInBatch = pointsChangedInBatch || pointsChanged;
        return;
    }

    if (pointsChanged)
        dropSelectionIfGone();
    // Comes before the notifications, so that listeners find the new geometry.
    rebuildPath();
    if (pointsChanged)
        sendSceneRebuilt();
    else
        sendSceneChanged();
}

void PathScene::editBatchEnded()
{
    if (! changedInBatch)
        return;
    const bool pointsChanged = pointsChangedInBatch;
    // Cleared before the replay, so that edits made by listeners during it are recorded afresh.
    // The batch must no longer be open here, or treeChanged would only set the flags again.
    changedInBatch = pointsChangedInBatch = false;
    treeChanged (pointsChanged);
}

void PathScene::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) { treeChanged (false); }
void PathScene::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) { treeChanged (true); }
void PathScene::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) { treeChanged (true); }
void PathScene::valueTreeChildOrderChanged (juce::ValueTree&, int, int) { treeChanged (true); }
void PathScene::valueTreeRedirected (juce::ValueTree&) { treeChanged (true); }
} // namespace trv
