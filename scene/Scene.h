#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>

namespace tsy
{
class SceneEditor;

// What the 3D scene view shows: a scene draws the room in two layers, may
// place child components on the view, takes the view's mouse input and names
// the cursor. Every operation runs on the message thread and receives the
// view that calls it; mouse positions are in the view's pixels.
class Scene
{
public:
    // How a scene asks the views that show it to act.
    struct Listener
    {
        virtual ~Listener() = default;
        // The scene's child components must be created anew.
        virtual void sceneRebuilt (Scene& scene) = 0;
        // The scene's child components must be placed again.
        virtual void sceneChanged (Scene& scene) = 0;
        // The view must repaint.
        virtual void sceneRepaint (Scene& scene) = 0;
    };

    // What a paint reads that can change without the scene telling its views
    // (the published source position, parameter values, a rebuilt path). A
    // view compares it on every refresh with the state it showed last and
    // repaints only what changed.
    struct FrameState
    {
        // Inputs of what stays put between changes: a change repaints the whole view.
        std::array<float, 4> still {};
        // Inputs of what moves with the source: a change repaints the moving parts.
        std::array<float, 8> moving {};
        // Where each moving part is drawn, in the view's pixels: a line (one
        // point for a ring) and how far its ink reaches from it; nothing
        // while it is not drawn (reach 0). A change repaints, part by part,
        // what the part swept over between its old and new place.
        struct Part
        {
            juce::Line<float> line;
            float reach = 0.0f;
            bool isDrawn() const noexcept { return reach > 0.0f; }
        };
        std::array<Part, 12> sweptParts;
        // A part whose inside looks the same wherever it moves (a plain fill
        // whose swept edges are moving parts): repainted only when it
        // appears or goes.
        juce::Rectangle<float> plainPart;
    };

    Scene() = default;
    virtual ~Scene();

    virtual FrameState getFrameState (SceneEditor&) { return {}; }

    virtual void createComponents (SceneEditor&) {}
    virtual void layoutComponents (SceneEditor&) {}
    virtual void paintBackground (SceneEditor& view, juce::Graphics& g) = 0;
    virtual void paintForeground (SceneEditor& view, juce::Graphics& g) = 0;
    virtual void paintOverChildren (SceneEditor&, juce::Graphics&) {}
    virtual void mouseDown (SceneEditor& view, const juce::MouseEvent& e) = 0;
    virtual void mouseUp (SceneEditor& view, const juce::MouseEvent& e) = 0;
    virtual void mouseDrag (SceneEditor& view, const juce::MouseEvent& e) = 0;
    virtual juce::MouseCursor getMouseCursor() = 0;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }
    bool hasListener (Listener* listener) const { return listeners.contains (listener); }

    void sendSceneRebuilt();
    void sendSceneChanged();

private:
    juce::ListenerList<Listener> listeners;
    JUCE_DECLARE_WEAK_REFERENCEABLE (Scene)
    JUCE_DECLARE_NON_COPYABLE (Scene)
};

// View x and y of a room point under a view matrix (no perspective division).
juce::Point<float> projectToView (const juce::Matrix3D<float>& viewMatrix, juce::Vector3D<float> roomPoint) noexcept;

// The pixel at which the view shows a room point. The view is orthographic:
// the first two rows of its view matrix give view x and y, which the screen
// transform turns into pixels.
juce::Point<float> projectToScreen (const SceneEditor& view, juce::Vector3D<float> roomPoint);

// The room point on a plane that shows under a pixel of the view. When the
// plane contains the view direction the ray's origin is returned.
juce::Vector3D<float> unprojectToPlane (const SceneEditor& view, juce::Point<float> pixel,
                                        juce::Vector3D<float> planePoint, juce::Vector3D<float> planeNormal);

// The view direction in room coordinates; the normal of a plane that faces the camera.
juce::Vector3D<float> getViewDirection (const SceneEditor& view);

// The room point on the plane through planePoint that the mouse picks: the
// horizontal plane, or the plane facing the camera when facingCamera is set.
juce::Vector3D<float> unprojectMouse (const SceneEditor& view, juce::Point<float> pixel,
                                      juce::Vector3D<float> planePoint, bool facingCamera);
} // namespace tsy
