#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

namespace tsy
{
class SceneEditor;
}

namespace trv
{
class PathScene;

// The handle of one path point on the scene view: a ring, filled while the
// point is selected. A click selects the point, a drag moves it at its height
// (with Shift, up and down), a double click toggles its smoothness and a
// right click offers smoothness, closing the path and deletion. Every edit
// goes through the engine's undo manager. The view owns the handles.
class PathDragger : public juce::Component
{
public:
    PathDragger (tsy::SceneEditor& view, PathScene& scene, juce::ValueTree pointTree);
    ~PathDragger() override;

    // The point's position in room coordinates (missing coordinates are 0).
    juce::Vector3D<float> getPosition() const;

    // Puts the handle's 20 by 20 pixels centred on its point.
    void place();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // The point menu's actions.
    void toggleSmooth();
    void toggleClose();
    // Both remove points, which makes the view delete every handle, this one
    // included: nothing may use the handle after them.
    void deletePoint();
    void deleteAllPoints();

    const juce::ValueTree& getPointTree() const noexcept { return pointTree; }
    bool isSelected() const noexcept { return selected; }

private:
    tsy::SceneEditor& view;
    PathScene& scene;
    juce::ValueTree pointTree;
    bool selected = false;
    juce::Point<float> dragStart;

    JUCE_DECLARE_NON_COPYABLE (PathDragger)
};
} // namespace trv
