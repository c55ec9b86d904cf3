#pragma once

#include <juce_core/juce_core.h>

namespace trv
{
// The position-derived quantity that drives an effect, stored as the integer
// of an effect's "Modulator" property; the editor's list uses these ids.
enum ModulatorType : int
{
    Static = 1,
    Distance = 2,
    RealDistance = 3,
    DistanceFromScreen = 4,
    RealDistanceScreen = 5,
    FrontToRear = 6,
    LeftToRight = 7,
    Height = 8,
    Angle = 9,
    ElevationAngle = 10,
    Speed = 11,
};

// Display name of a modulator id; empty for ids outside the list.
juce::String getModulatorName (int modulator);

// The value of a modulator, nominally 0 to 1, for one record of the position
// buffer: room position x, y, z and r, the distance from the room centre.
// scaleFactor is the "scale" parameter over its largest value; blockSpeed is
// the source speed in room units per second. Unknown ids and "Static" give 0.
float computeModulatorValue (int modulator, float x, float y, float z, float r, float scaleFactor, float blockSpeed) noexcept;
} // namespace trv
