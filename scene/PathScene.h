#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

#include "scene/PathGeometry.h"
#include "scene/PointerWarp.h"
#include "scene/Scene.h"
#include "scene/SceneEngine.h"
#include "services/EditBatch.h"

// The properties of a point of the path tree.
namespace pathPointIds
{
inline const juce::Identifier xId ("x"), yId ("y"), zId ("z"), smoothId ("smooth"), closeId ("close");
}

namespace trv
{
// The scene of the "Path" position source. It owns the "path" tree, keeps the
// smoothed path geometry in step with it, and adds or inserts points where
// the user clicks. Message thread only; the audio thread reads only the
// geometry's published polylines.
class PathScene : public tsy::Scene,
                  private juce::ValueTree::Listener,
                  private tsy::EditBatch::Client
{
public:
    explicit PathScene (SceneEngine& owner);
    ~PathScene() override;

    // Loads a path: the scene's one "path" tree takes the properties and
    // copies of the points of the given tree, in place and through the undo
    // manager when one is given, so that handles, panels and undo steps stay
    // on the live tree. The load, its undo and its redo rebuild the geometry
    // once, not once per point.
    void loadPath (const juce::ValueTree& tree, juce::UndoManager* undoManager);
    // Cuts a "path" tree read from a state or a preset down to
    // PathGeometry::maxPoints points, logging what is left out.
    static void limitPath (juce::ValueTree& path);
    // Why the path cannot take one more point, or an empty text when it can:
    // it holds at most PathGeometry::maxPoints, as many as a load keeps.
    static juce::String findInsertionFault (const juce::ValueTree& path);
    // Adds a point at an index of the path (-1 appends); false, adding
    // nothing, when findInsertionFault refuses it.
    bool insertPoint (juce::Vector3D<float> position, int index, juce::UndoManager* undoManager);
    void setSelectedPointConfig (juce::ValueTree point);

    const juce::ValueTree& getPathTree() const noexcept { return pathTree; }
    juce::UndoManager* getUndoManager() const { return engine.getUndoManager(); }
    // Batches of path edits: while one is open, edits of the tree rebuild nothing.
    tsy::EditBatch& getEditBatch() noexcept { return edits; }

    // The pointer that a handle's Shift drag holds in place; the desktop's by default.
    void setPointerWarp (PointerWarp& warp) noexcept { pointerWarp = &warp; }
    PointerWarp& getPointerWarp() const noexcept { return *pointerWarp; }

    void createComponents (tsy::SceneEditor& view) override;
    void layoutComponents (tsy::SceneEditor& view) override;
    FrameState getFrameState (tsy::SceneEditor& view) override;
    void paintBackground (tsy::SceneEditor& view, juce::Graphics& g) override;
    void paintForeground (tsy::SceneEditor& view, juce::Graphics& g) override;
    void mouseDown (tsy::SceneEditor& view, const juce::MouseEvent& e) override;
    void mouseUp (tsy::SceneEditor& view, const juce::MouseEvent& e) override;
    void mouseDrag (tsy::SceneEditor& view, const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override { return {}; }

    // Told when selectedPoint changes: a handle was clicked, or the selected
    // point left the path. Each open editor's path panel is one.
    class SelectionListener
    {
    public:
        virtual ~SelectionListener() = default;
        virtual void selectedPointChanged() = 0;
    };

    void addSelectionListener (SelectionListener* listener) { selectionListeners.add (listener); }
    void removeSelectionListener (SelectionListener* listener) { selectionListeners.remove (listener); }

private:
    SceneEngine& engine;
    PointerWarp* pointerWarp = &PointerWarp::getDesktopWarp();
    juce::ListenerList<SelectionListener> selectionListeners;

public:
    PathGeometry geometry;

private:
    juce::ValueTree pathTree { "path" };

public:
    juce::ValueTree selectedPoint;
    int selectedIndex = -1;

private:
    void rebuildPath();
    // Clears the selection when its point is no longer one of the path's.
    void dropSelectionIfGone();
    // The geometry follows the tree now, or when the open batch ends.
    void treeChanged (bool pointsChanged);
    void editBatchEnded() override;

    tsy::EditBatch edits;
    bool pointsChangedInBatch = false, changedInBatch = false;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    JUCE_DECLARE_NON_COPYABLE (PathScene)
};
} // namespace trv
