/*
 * Pins the numbers that computeModulatorValue gives for a position, a room scale and a speed, and
 * the texts that getModulatorName gives. The first test holds the scale at 1 and the speed at 0,
 * so that the position alone decides; the second varies the speed and uses a scale of 0.1. The
 * types 0 and 12 stand for no modulator: they yield the value 0 and an empty name.
 */
#include <gtest/gtest.h>

#include "dsp/Modulators.h"

using namespace trv;

TEST (Modulators, ValuesAtReferencePositions)
{
    struct Case
    {
        int type;
        float x, y, z, r;
        float expected;
    };
    // Distances are divided by sqrt(3), the length from the origin to (1, 1, 1), so r = 1.7320508
    // gives 1. The screen lies at (0, 1, 0), one unit from the origin, hence 1 / 1.7320508 =
    // 0.57735026. Angle counts turns clockwise from the front, a quarter at the right. At the
    // origin, which has no direction, the elevation must still be 0.
    for (const auto& c : { Case { Static, 0.5f, 0.5f, 0.5f, 0.8f, 0.0f },
                           Case { 0, 0.5f, 0.5f, 0.5f, 0.8f, 0.0f },
                           Case { 12, 0.5f, 0.5f, 0.5f, 0.8f, 0.0f },
                           Case { Distance, 0, 0, 0, 0, 0.0f },
                           Case { Distance, 1, 1, 1, 1.7320508f, 1.0f },
                           Case { DistanceFromScreen, 0, 0, 0, 0, 0.57735026f },
                           Case { DistanceFromScreen, 0, 1, 0, 1, 0.0f },
                           Case { FrontToRear, 0, 0, 0, 0, 0.5f },
                           Case { FrontToRear, 0, 1, 0, 1, 0.0f },
                           Case { LeftToRight, 0, 0, 0, 0, 0.5f },
                           Case { LeftToRight, -1, 0, 0, 1, 0.0f },
                           Case { Height, 0, 0, 0, 0, 0.0f },
                           Case { Height, 0, 0, 0.3f, 0.3f, 0.3f },
                           Case { Angle, 0, 1, 0, 1, 0.0f },
                           Case { Angle, 1, 0, 0, 1, 0.25f },
                           Case { Angle, 0, -1, 0, 1, 0.5f },
                           Case { Angle, -1, 0, 0, 1, 0.75f },
                           Case { ElevationAngle, 0, 0, 1, 1, 1.0f },
                           Case { ElevationAngle, 0, 0, 0, 0, 0.0f } })
        EXPECT_NEAR (computeModulatorValue (c.type, c.x, c.y, c.z, c.r, 1.0f, 0.0f), c.expected, 1e-6f)
            << "type " << c.type << " at " << c.x << ", " << c.y << ", " << c.z;
}

TEST (Modulators, RoomScaleAndSpeed)
{
    // "scale" 100 of at most 1000: the real distances are a tenth.
    EXPECT_FLOAT_EQ (computeModulatorValue (RealDistance, 0.5f, 0.5f, 0.5f, 0.9f, 0.1f, 0.0f),
                     0.1f * computeModulatorValue (Distance, 0.5f, 0.5f, 0.5f, 0.9f, 0.1f, 0.0f));
    EXPECT_FLOAT_EQ (computeModulatorValue (RealDistanceScreen, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0.0f), 0.057735026f);

    // Speed is a fraction of 343, held to 0..1: 171.5 / 343 = 0.5, while 5000 stops at 1 and -10
    // at 0. The room scale of 0.1 does not enter.
    for (auto [speed, expected] : { std::pair { 0.0f, 0.0f }, { 171.5f, 0.5f }, { 343.0f, 1.0f }, { 5000.0f, 1.0f }, { -10.0f, 0.0f } })
        EXPECT_FLOAT_EQ (computeModulatorValue (Speed, 0, 0, 0, 0, 0.1f, speed), expected) << speed;
}

TEST (Modulators, Names)
{
    EXPECT_EQ (getModulatorName (Static), "Static");
    EXPECT_EQ (getModulatorName (RealDistanceScreen), "Real Distance Screen");
    EXPECT_EQ (getModulatorName (Speed), "Speed");
    EXPECT_EQ (getModulatorName (0), "");
    EXPECT_EQ (getModulatorName (12), "");
}
