/*
 * Links the scene view to the three position parameters. Mouse input is turned into room
 * coordinates and written to the parameters, while painting reads both the parameters' target and
 * the position the engine publishes, which may still be on its way there. A press opens a change
 * gesture on all three parameters, drags write inside it and the release closes it.
 */
#include "scene/AutomatedScene.h"

#include "dsp/ParameterValue.h"
#include "scene/SceneDrawing.h"
#include "toolkit/ColourPalette.h"
#include "toolkit/SceneEditor.h"

namespace trv
{
namespace
{
// Takes a plain value, whereas the host call expects 0 to 1. On a linear range of -1 to 1, for
// example, 0.5 is sent as 0.75.
void setNotifyingHost (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}
} // namespace

AutomatedScene::AutomatedScene (SceneEngine& owner)
    : engine (owner)
{
}

juce::Vector3D<float> AutomatedScene::getParameterPosition() const
{
    if (! hasParameters())
        return {};
    return { finitePlainValueOf (*leftRight), finitePlainValueOf (*rearFront), finitePlainValueOf (*bottomTop) };
}

tsy::Scene::FrameState AutomatedScene::getFrameState (tsy::SceneEditor& view)
{
    // Target, source and box are each read once, so the numbers in the frame and its moving parts
    // describe the same state.
    const auto target = getParameterPosition();
    const auto source = engine.getPublishedPosition();
    const auto panBox = engine.getPanBox();
    FrameState frame;
    frame.still = { panBox };
    frame.moving = { target.x, target.y, target.z, source.x, source.y, source.z };
    setMovingParts (frame, view, target, source, panBox);
    return frame;
}

void AutomatedScene::paintBackground (tsy::SceneEditor& view, juce::Graphics& g)
{
    paintRoom (view, g, getParameterPosition(), engine.getPanBox());
}

void AutomatedScene::paintForeground (tsy::SceneEditor& view, juce::Graphics& g)
{
    // The white ring marks where the parameters send the source; the
    // markers show where it is on its way there.
    g.setColour (juce::Colours::white);
    const auto target = tsy::projectToScreen (view, getParameterPosition());
    g.drawEllipse (target.x - 10.0f, target.y - 10.0f, 20.0f, 20.0f, 4.0f);

    paintSourceMarkers (view, g, engine.getPublishedPosition(), engine.getPanBox());

    g.setColour (tsy::ColourPalette().get (tsy::ColourPalette::secondaryText));
    paintSideLabels (view, g);
}

// Dereferences the parameters without a check, so callers must have tested hasParameters first.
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

    // The gestures open before the first write, so that the jump to the clicked place belongs to
    // the recorded movement.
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

    // Gesture calls must be paired for the host, so they end only if a press began them. The flag
    // is cleared even when the parameters are gone.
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
    // Without an open gesture nothing is written, but the position is still tracked.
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
        // Works directly on the normalised value, which matches the parameter's 0 to 1 range. A
        // movement of 0.1 lowers 0.55 to 0.45, and 0.05 stops at 0.
        bottomTop->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, bottomTop->getValue() - movement));
        return;
    }

    moveTo (tsy::unprojectMouse (view, e.position, engine.getPublishedPosition(), false));
    // Keeps the reference current, so that pressing Shift in mid-drag measures from here and the
    // height does not jump.
    lastMousePosition = e.position;
}
} // namespace trv
