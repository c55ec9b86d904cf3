/*
 * Lets the mouse edit one path point directly in its value tree. The handle keeps no position of
 * its own: it reads the tree whenever it needs one and writes changes back with the scene's undo
 * manager. Smoothness belongs to the point, while closing belongs to its parent, the whole path.
 * Deleting points destroys handles, so those actions work from local copies of what they need.
 */
#include "scene/PathDragger.h"

#include "scene/PathScene.h"
#include "toolkit/ColourPalette.h"
#include "toolkit/SceneEditor.h"

namespace trv
{
namespace
{
using namespace pathPointIds;

// The tree is passed by value but still refers to the same shared node, so the change reaches the
// caller's tree. A missing property counts as whenMissing: a point without a smooth entry counts
// as smooth, and its first toggle stores false.
void toggle (juce::ValueTree tree, const juce::Identifier& id, bool whenMissing, juce::UndoManager* undoManager)
{
    tree.setProperty (id, ! (bool) tree.getProperty (id, whenMissing), undoManager);
}
} // namespace

PathDragger::PathDragger (tsy::SceneEditor& v, PathScene& s, juce::ValueTree point)
    : view (v), scene (s), pointTree (std::move (point))
{
}

PathDragger::~PathDragger() = default;

juce::Vector3D<float> PathDragger::getPosition() const
{
    return { (float) (double) pointTree.getProperty (xId, 0.0), (float) (double) pointTree.getProperty (yId, 0.0),
             (float) (double) pointTree.getProperty (zId, 0.0) };
}

void PathDragger::place()
{
    const auto centre = tsy::projectToScreen (view, getPosition());
    // The cast drops the fraction before the offset, so a centre of 100.7, 50.2 gives a handle at
    // 90, 40.
    setBounds ((int) centre.x - 10, (int) centre.y - 10, 20, 20);
}

void PathDragger::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // The handle may be gone by the time an item is chosen.
        juce::Component::SafePointer<PathDragger> safe (this);
        // Wraps a member function as a menu callback that does nothing once the handle has been
        // deleted.
        const auto act = [safe] (void (PathDragger::*action)())
        {
            return [safe, action]
            {
                if (auto* handle = safe.getComponent())
                    (handle->*action)();
            };
        };

        juce::PopupMenu menu;
        // The defaults for the ticks must equal those in toggleSmooth and toggleClose, or an item
        // would show one state and toggle from another.
        menu.addItem ("Smooth", true, (bool) pointTree.getProperty (smoothId, true), act (&PathDragger::toggleSmooth));
        menu.addItem ("Close Path", true, (bool) pointTree.getParent().getProperty (closeId, false),
                      act (&PathDragger::toggleClose));
        menu.addSeparator();
        menu.addItem ("Delete", act (&PathDragger::deletePoint));
        menu.addItem ("Delete All", act (&PathDragger::deleteAllPoints));
        // A handle that is not on screen has no place to open its menu.
        if (isShowing())
            menu.showMenuAsync (juce::PopupMenu::Options());
        return;
    }

    // Clears the flag on the other handles while setting it here, so one handle at most stays
    // selected. The cast skips scene components of other kinds.
    if (e.mods.isLeftButtonDown())
        for (auto& component : view.sceneComponents)
            if (auto* handle = dynamic_cast<PathDragger*> (component.get()))
                handle->selected = handle == this;

    scene.setSelectedPointConfig (pointTree);
    toFront (false);
    // Measured in the view's coordinates, because the handle itself moves under the pointer during
    // a drag.
    dragStart = e.getEventRelativeTo (&view).position;
    repaint();
}

void PathDragger::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
    {
        auto* undoManager = scene.getUndoManager();
        const auto m = e.getEventRelativeTo (&view).position;

        if (e.mods.isShiftDown())
        {
            // Up and down while the pointer is held where the drag was; the
            // property change re-places every handle.
            const float movement = scene.getPointerWarp().takeVerticalMovement (view, m, dragStart);
            // Downward movement is positive and lowers the point. From 0.95, a movement of -0.1
            // gives 1.05, which is limited to 1.
            const float z = (float) (double) pointTree.getProperty (zId, 0.0) - movement;
            pointTree.setProperty (zId, (double) juce::jlimit (0.0f, 1.0f, z), undoManager);
            return;
        }

        // The whole target is computed before the first write, since getPosition reads the same
        // tree that the writes below change.
        const auto p = tsy::unprojectMouse (view, m, getPosition(), false);
        pointTree.setProperty (xId, (double) juce::jlimit (-1.0f, 1.0f, p.x), undoManager);
        pointTree.setProperty (yId, (double) juce::jlimit (-1.0f, 1.0f, p.y), undoManager);
        pointTree.setProperty (zId, (double) juce::jlimit (0.0f, 1.0f, p.z), undoManager);
        // Follows the pointer, so that a switch to Shift continues from the present place.
        dragStart = m;
    }

    place();
    view.repaint();
}

void PathDragger::mouseDoubleClick (const juce::MouseEvent&)
{
    toggleSmooth();
    scene.sendSceneChanged();
}

void PathDragger::paint (juce::Graphics& g)
{
    g.setColour (tsy::ColourPalette().get (tsy::ColourPalette::red));
    // In a handle of 20 pixels this is a circle of 14. The ring's stroke of 3 reaches 1.5 beyond
    // it and still fits inside the component.
    const juce::Rectangle<float> area (3.0f, 3.0f, (float) juce::jmax (0, getWidth() - 6),
                                       (float) juce::jmax (0, getHeight() - 6));
    if (selected)
        g.fillEllipse (area);
    else
        g.drawEllipse (area, 3.0f);
}

void PathDragger::toggleSmooth()
{
    toggle (pointTree, smoothId, true, scene.getUndoManager());
}

void PathDragger::toggleClose()
{
    toggle (pointTree.getParent(), closeId, false, scene.getUndoManager());
}

void PathDragger::deletePoint()
{
    auto parent = pointTree.getParent();
    // A point that has already left its path has no valid parent, so the index is -1 and nothing
    // is removed.
    const int index = parent.indexOf (pointTree);
    if (index >= 0)
        parent.removeChild (index, scene.getUndoManager());
}

void PathDragger::deleteAllPoints()
{
    // Taken before the first removal, which deletes this handle.
    auto parent = pointTree.getParent();
    auto* undoManager = scene.getUndoManager();
    // Only the two locals are used from here on. Taking the last child each time leaves the
    // indices of the others unchanged.
    while (parent.getNumChildren() > 0)
        parent.removeChild (parent.getNumChildren() - 1, undoManager);
}
} // namespace trv
