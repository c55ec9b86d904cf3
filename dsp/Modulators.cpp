/*
 * Maps a modulator id to its display text and, with one position record, to the number that drives
 * an effect. Both functions keep no state between calls and depend on the numbering of
 * ModulatorType.
 */
#include "dsp/Modulators.h"

#include <cmath>

namespace trv
{
juce::String getModulatorName (int modulator)
{
    // In the order of the enum, whose ids start at 1: id 4 reads entry 3.
    static const char* const names[] = { "Static", "Distance", "Real Distance", "Distance from Screen",
                                         "Real Distance Screen", "Front to Rear", "Left to Right", "Height",
                                         "Angle", "Elevation Angle", "Speed" };
    if (modulator < Static || modulator > Speed)
        return {};
    return names[modulator - Static];
}

float computeModulatorValue (int modulator, float x, float y, float z, float r, float scaleFactor, float blockSpeed) noexcept
{
    constexpr float k = 0.57735026f; // 1 / sqrt 3: the room's half-diagonal becomes 1
    const auto fromScreen = [&] { return std::sqrt (x * x + (y - 1.0f) * (y - 1.0f) + z * z) * k; };

    switch (modulator)
    {
        case Distance: return r * k;
        case RealDistance: return scaleFactor * (r * k);
        case DistanceFromScreen: return fromScreen();
        case RealDistanceScreen: return scaleFactor * fromScreen();
        case FrontToRear: return (1.0f - y) * 0.5f;
        case LeftToRight: return (x + 1.0f) * 0.5f;
        case Height: return z;
        case Angle:
        {
            // The front is y = 1, where a is pi and the result 0; the right gives 0.25, the rear
            // 0.5 and the left 0.75.
            const float a = std::atan2 (x, -y); // 0 at the front centre, growing clockwise
            return 1.0f - (a + juce::MathConstants<float>::pi) / juce::MathConstants<float>::twoPi;
        }
        case ElevationAngle: return static_cast<float> (static_cast<double> (std::asin (z)) * 0.63661977);
        // Only this case is clamped: 171.5 gives 0.5, and 343 or more gives 1.
        case Speed: return static_cast<float> (juce::jlimit (0.0, 1.0, static_cast<double> (blockSpeed) / 343.0));
        default: return 0.0f;
    }
}
} // namespace trv
