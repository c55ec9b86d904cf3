#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

#include "scene/PathGeometry.h"
#include "scene/PointerWarp.h"
#include "scene/Scene.h"
#include "scene/SceneEngine.h"

namespace trv
{
// The scene of the "Path" position source. It owns the "path" tree, keeps the
// smoothed path geometry in step with it, and adds or inserts points where
// the user clicks. Message thread only; the audio thread reads only the
// geometry's published polylines.
class PathScene : public tsy::Scene,
                  private juce::ValueTree::Listener
{
public:
    explicit PathScene (SceneEngine& owner);
    ~PathScene() override;

    // Makes the given "path" tree the scene's own (the same object, not a copy).
    void loadPath (juce::ValueTree tree, juce::UndoManager* undoManager);
    // Cuts a "path" tree read from a state or a preset down to
    // PathGeometry::maxPoints points, logging what is left out.
    static void limitPath (juce::ValueTree& path);
    // Adds a point at an index of the path (-1 appends).
    void insertPoint (juce::Vector3D<float> position, int index, juce::UndoManager* undoManager);
    void setSelectedPointConfig (juce::ValueTree point);

    const juce::ValueTree& getPathTree() const noexcept { return pathTree; }
    juce::UndoManager* getUndoManager() const { return engine.getUndoManager(); }

    // The pointer that a handle's Shift drag holds in place; the desktop's by default.
    void setPointerWarp (PointerWarp& warp) noexcept { pointerWarp = &warp; }
    PointerWarp& getPointerWarp() const noexcept { return *pointerWarp; }

    void createComponents (tsy::SceneEditor& view) override;
    void layoutComponents (tsy::SceneEditor& view) override;
    void paintBackground (tsy::SceneEditor& view, juce::Graphics& g) override;
    void paintForeground (tsy::SceneEditor& view, juce::Graphics& g) override;
    void mouseDown (tsy::SceneEditor& view, const juce::MouseEvent& e) override;
    void mouseUp (tsy::SceneEditor& view, const juce::MouseEvent& e) override;
    void mouseDrag (tsy::SceneEditor& view, const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override { return {}; }

    // Set by the editor's path panel, which reads selectedPoint when called.
    std::function<void()> onSelectedPointChanged;

private:
    SceneEngine& engine;
    PointerWarp* pointerWarp = &PointerWarp::getDesktopWarp();

public:
    PathGeometry geometry;

private:
    juce::ValueTree pathTree { "path" };

public:
    juce::ValueTree selectedPoint;
    int selectedIndex = -1;

private:
    void rebuildPath();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    JUCE_DECLARE_NON_COPYABLE (PathScene)
};
} // namespace trv
