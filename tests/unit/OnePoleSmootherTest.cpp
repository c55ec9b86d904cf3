/*
 * Steps a smoother towards a target and compares it with the ideal exponential. The smoothing time
 * in seconds sets the cutoff as 1 / (2 pi time), and once that time has passed a move from 0 to 1
 * has covered 1 - 1/e, about 0.632. The sample rate given to prepare turns seconds into process()
 * calls, so prepare comes before the steps are counted.
 */
#include <gtest/gtest.h>

#include "dsp/OnePoleSmoother.h"

using tsy::dsp::OnePoleSmoother;

namespace
{
double stepTimes (OnePoleSmoother& smoother, int steps)
{
    double out = 0.0;
    for (int i = 0; i < steps; ++i)
        out = smoother.process();
    return out;
}
} // namespace

TEST (OnePoleSmoother, ReachesOneTimeConstantAfterItsTime)
{
    OnePoleSmoother smoother;
    // The time is 1 s until it is set: 1 / (2 pi) = 0.15915494 Hz.
    EXPECT_NEAR (smoother.getCutoffFrequency(), 0.15915494, 1e-7);
    smoother.prepare ({ 44100.0, 512, 1 });
    smoother.setTargetValue (1.0);
    EXPECT_NEAR (stepTimes (smoother, 44100), 1.0 - std::exp (-1.0), 0.002);
}

TEST (OnePoleSmoother, PrepareAtAnotherRateKeepsTheTimeInSeconds)
{
    OnePoleSmoother smoother;
    smoother.setSmoothingTime (0.04);
    EXPECT_NEAR (smoother.getCutoffFrequency(), 3.9788735, 1e-6);

    smoother.prepare ({ 96000.0, 512, 2 });
    EXPECT_NEAR (smoother.getCutoffFrequency(), 3.9788735, 1e-6);
    smoother.setTargetValue (1.0);
    EXPECT_NEAR (stepTimes (smoother, 3840), 1.0 - std::exp (-1.0), 0.002); // 0.04 s at 96 kHz
}

TEST (OnePoleSmoother, SmoothingTimeRules)
{
    OnePoleSmoother smoother;
    smoother.prepare ({ 44100.0, 512, 1 });

    // 1 / (2 pi 1e-5) is about 15915 Hz, so the cutoff of the 1 s default stays.
    smoother.setSmoothingTime (1e-5); // cutoff above 10 kHz: stored, cutoff unchanged
    EXPECT_EQ (smoother.getSmoothingTime(), 1e-5);
    EXPECT_NEAR (smoother.getCutoffFrequency(), 0.15915494, 1e-7);

    smoother.setSmoothingTime (0.0); // passes the target straight through
    smoother.setTargetValue (0.75);
    EXPECT_EQ (smoother.process(), 0.75);
}

TEST (OnePoleSmoother, CurrentValueOverridesTheTrajectory)
{
    OnePoleSmoother smoother;
    smoother.prepare ({ 44100.0, 512, 2 });
    smoother.setCurrentValue (0.3);
    smoother.setTargetValue (0.3);
    EXPECT_DOUBLE_EQ (smoother.process(), 0.3);

    // Preparing again also drops the 0.3: the first output is exactly 0, with no trace yet of the
    // new target.
    smoother.prepare ({ 44100.0, 512, 0 }); // prepared for no channel still steps channel 0
    smoother.setTargetValue (1.0);
    EXPECT_EQ (smoother.process(), 0.0);
}
