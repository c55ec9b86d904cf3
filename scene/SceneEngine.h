#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_opengl/juce_opengl.h>

namespace trv
{
// What the two scenes ask of the audio engine that owns them.
class SceneEngine
{
public:
    virtual ~SceneEngine() = default;

    // The undo manager through which every path edit goes.
    virtual juce::UndoManager* getUndoManager() const = 0;

    // The source position the audio thread published last (atomic reads).
    virtual juce::Vector3D<float> getPublishedPosition() const = 0;

    // The current half size of the pan box ("pan-box", 0.01 to 1).
    virtual float getPanBox() const = 0;
};
} // namespace trv
