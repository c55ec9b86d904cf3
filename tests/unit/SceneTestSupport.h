#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "scene/PointerWarp.h"
#include "scene/SceneEngine.h"
#include "toolkit/SceneEditor.h"

// Fixtures shared by the scene tests: a stand-in for the audio engine, a
// pointer that records where it was put, and mouse events made by hand.
namespace scene_testing
{
struct FakeEngine : trv::SceneEngine
{
    juce::UndoManager* getUndoManager() const override { return &undoManager; }
    juce::Vector3D<float> getPublishedPosition() const override { return position; }
    float getPanBox() const override { return panBox; }

    mutable juce::UndoManager undoManager;
    juce::Vector3D<float> position;
    float panBox = 0.75f;
};

struct RecordingWarp : trv::PointerWarp
{
    bool warpTo (juce::Component&, juce::Point<int> localPosition) override
    {
        positions.push_back (localPosition);
        return works;
    }

    bool works = true;
    std::vector<juce::Point<int>> positions;
};

inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false);
}

// A square top view at zoom 0.5: room (x, y) shows at pixel
// (size / 2 + size / 2 * x, size / 2 - size / 2 * y), whatever the height.
inline void makeTopView (tsy::SceneEditor& view, int size = 400)
{
    view.zoom = 0.5;
    view.setSize (size, size);
    view.refresh (true);
}

inline juce::Point<float> pixelOf (float x, float y, int size = 400)
{
    const float half = (float) size * 0.5f;
    return { half + half * x, half - half * y };
}
} // namespace scene_testing
