#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "scene/PointerWarp.h"
#include "scene/Scene.h"
#include "scene/SceneEngine.h"

namespace trv
{
// The scene of the "Panner" position source: the source sits at the three
// position parameters, and clicks and drags in the view move it by setting
// them inside host change gestures, so that hosts can record the movement.
// Message thread only.
class AutomatedScene : public tsy::Scene
{
public:
    explicit AutomatedScene (SceneEngine& owner);

    FrameState getFrameState (tsy::SceneEditor& view) override;
    void paintBackground (tsy::SceneEditor& view, juce::Graphics& g) override;
    void paintForeground (tsy::SceneEditor& view, juce::Graphics& g) override;
    void mouseDown (tsy::SceneEditor& view, const juce::MouseEvent& e) override;
    void mouseUp (tsy::SceneEditor& view, const juce::MouseEvent& e) override;
    void mouseDrag (tsy::SceneEditor& view, const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override { return juce::MouseCursor::CrosshairCursor; }

    // The pointer that a Shift drag holds in place; the desktop's by default.
    void setPointerWarp (PointerWarp& warp) noexcept { pointerWarp = &warp; }

    // "left-right" and "rear-front" (-1 to 1) and "bottom-top" (0 to 1), set by the engine.
    juce::RangedAudioParameter* leftRight = nullptr;
    juce::RangedAudioParameter* rearFront = nullptr;
    juce::RangedAudioParameter* bottomTop = nullptr;

    bool isGestureActive() const noexcept { return gestureActive; }

    // Where the three position parameters put the source (the origin without parameters).
    juce::Vector3D<float> getParameterPosition() const;

private:
    bool hasParameters() const noexcept { return leftRight != nullptr && rearFront != nullptr && bottomTop != nullptr; }
    void moveTo (juce::Vector3D<float> p);

    SceneEngine& engine;
    PointerWarp* pointerWarp = &PointerWarp::getDesktopWarp();
    bool gestureActive = false;
    juce::Point<float> lastMousePosition;

    JUCE_DECLARE_NON_COPYABLE (AutomatedScene)
};
} // namespace trv
