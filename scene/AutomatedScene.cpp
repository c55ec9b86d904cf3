#include "scene/AutomatedScene.h"

#include "toolkit/SceneEditor.h"

namespace trv
{
namespace
{
void setNotifyingHost (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}
} // namespace

AutomatedScene::AutomatedScene (SceneEngine& owner)
    : engine (owner)
{
}

void AutomatedScene::paintBackground (tsy::SceneEditor&, juce::Graphics&) {}

void AutomatedScene::paintForeground (tsy::SceneEditor&, juce::Graphics&) {}

void AutomatedScene::moveTo (juce::Vector3D<float> p)
{
    // Clicks far outside the room are clamped, not ignored.
    setNotifyingHost (*leftRight, juce::jlimit (-1.0f, 1.0f, p.x));
    setNotifyingHost (*rearFront, juce::jlimit (-1.0f, 1.0f, p.y));
    setNotifyingHost (*bottomTop, juce::jlimit (0.0f, 1.0f, p.z));
}

void AutomatedScene::mouseDown (tsy::SceneEditor& view, const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || ! hasParameters())
        return;

    leftRight->beginChangeGesture();
    rearFront->beginChangeGesture();
    bottomTop->beginChangeGesture();
    gestureActive = true;

    moveTo (tsy::unprojectMouse (view, e.position, engine.getPublishedPosition(), e.mods.isShiftDown()));
    lastMousePosition = e.position;
}

void AutomatedScene::mouseUp (tsy::SceneEditor&, const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    if (gestureActive && hasParameters())
    {
        leftRight->endChangeGesture();
        rearFront->endChangeGesture();
        bottomTop->endChangeGesture();
    }
    gestureActive = false;
}

void AutomatedScene::mouseDrag (tsy::SceneEditor& view, const juce::MouseEvent& e)
{
    if (! gestureActive || ! hasParameters())
    {
        lastMousePosition = e.position;
        return;
    }

    if (e.mods.isShiftDown())
    {
        // Up and down: the height follows the vertical movement while the
        // pointer is held where the drag was.
        const float movement = pointerWarp->takeVerticalMovement (view, e.position, lastMousePosition);
        bottomTop->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, bottomTop->getValue() - movement));
        return;
    }

    moveTo (tsy::unprojectMouse (view, e.position, engine.getPublishedPosition(), false));
    lastMousePosition = e.position;
}
} // namespace trv
