#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <functional>
#include <memory>
#include <vector>

#include "scene/Scene.h"
#include "toolkit/RefreshingComponent.h"

namespace tsy
{
// A layer of a drawing that changes seldom, kept in an image at the pixel
// scale of the context it is drawn into, and painted anew only when the key
// (everything the layer's look depends on) differs from the one it was
// painted with. Message thread only.
class CachedLayer
{
public:
    // Collects what a layer depends on, bit for bit.
    class Key
    {
    public:
        Key& add (float value);
        Key& add (juce::uint32 value);
        Key& add (juce::Colour colour) { return add (colour.getARGB()); }
        Key& add (const juce::Matrix3D<float>& matrix);
        Key& add (const juce::AffineTransform& transform);
        bool operator== (const Key& other) const { return words == other.words; }

    private:
        std::vector<juce::uint32> words;
    };

    // Draws the layer over the given size of the context at its origin,
    // running paintLayer into a fresh image first when the key or the pixel
    // scale changed.
    void draw (juce::Graphics& g, juce::Rectangle<int> size, const Key& key,
               const std::function<void (juce::Graphics&)>& paintLayer);
    void clear();
    // How often the layer was painted into its image.
    int getPaintCount() const noexcept { return paintCount; }

private:
    juce::Image image;
    Key paintedKey;
    float paintedScale = 0.0f;
    int paintCount = 0;
};

// The 3D view of one scene at a time through a turnable orthographic camera.
// It hands the scene its view matrix (room to view coordinates), its screen
// transform (view x and y to pixels), the mouse events that are not camera
// gestures, and a list in which the scene's child components are owned.
// The scenes outlive every view: the view holds its scene by weak reference
// and leaves the scene's listener list when it goes.
class SceneEditor : public RefreshingComponent,
                    private juce::Value::Listener,
                    public Scene::Listener
{
public:
    enum class ViewMode
    {
        perspective = 0,
        top = 1,
        side = 2,
        rear = 3
    };

    enum ColourIds
    {
        backgroundColourId = 0x9dc3460,
        sceneColour1Id = 0x9dc3461,
        sceneColour2Id = 0x9dc3462,
        sceneColour3Id = 0x9dc3463,
        sceneColour4Id = 0x9dc3464,
        sceneColour5Id = 0x9dc3465,
        sceneColour6Id = 0x9dc3466,
        sceneColour7Id = 0x9dc3467
    };

    SceneEditor();
    ~SceneEditor() override;

    // Attaches a scene (or none): the old scene's components go, the new one creates its own.
    void setScene (Scene* newScene);
    Scene* getScene() const { return scene.get(); }

    void refresh (bool force) override;

    // Sets the view matrix for the given camera angles, in degrees.
    void rebuildViewMatrix (float orbitDegrees, float tiltDegrees);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;
    void lookAndFeelChanged() override;

    void sceneRebuilt (Scene& changed) override;
    void sceneChanged (Scene& changed) override;
    void sceneRepaint (Scene& changed) override;

    std::function<void (ViewMode)> onViewModeChanged;

    // Camera about the vertical room axis (-90 to 90 degrees), tilt (0 looks
    // down, 90 horizontally) and zoom; sliders may refer to them.
    juce::Value orbit, tilt, zoom;

    ViewMode viewMode = ViewMode::perspective;
    juce::AffineTransform screenTransform;
    juce::Matrix3D<float> viewMatrix;
    std::vector<std::unique_ptr<juce::Component>> sceneComponents;
    // The scene's drawing of what does not move, under and over what moves;
    // each view keeps its own, since views differ in size and camera.
    CachedLayer backgroundLayer, foregroundLayer;

private:
    void valueChanged (juce::Value& value) override;
    void deleteSceneComponents();
    static bool isCameraGesture (const juce::MouseEvent& e);

    juce::WeakReference<Scene> scene;
    float appliedOrbit = 0.0f, appliedTilt = 0.0f, appliedZoom = 0.3f;
    juce::Point<float> lastMousePosition;
    Scene::FrameState shownFrame;

    JUCE_DECLARE_NON_COPYABLE (SceneEditor)
};
} // namespace tsy
