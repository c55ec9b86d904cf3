#pragma once

#include "dsp/ConvolutionReverb.h"

namespace testing_support
{
// Runs blocks through processBlock until the reverb's loader is idle and its
// convolution plays a response longer than the one-sample response it starts
// on, then enough blocks for a switch-over fade. A reverb prepared after its
// response was asked for plays it once the loader is idle; a prepared one
// that was asked for another takes it over later, so for a switch pass the
// size before it as `previousSize`. Gives up after a hang bound of tens of seconds;
// returns whether the response arrived.
template <typename ProcessBlock>
bool settleReverb (const trv::ConvolutionReverb& reverb, ProcessBlock&& processBlock, int previousSize = 1)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + 30000;
    while (reverb.isLoading() || reverb.getCurrentImpulseSize() <= 1 || reverb.getCurrentImpulseSize() == previousSize)
    {
        if (juce::Time::getMillisecondCounter() > giveUp)
            return false;
        processBlock();
        juce::Thread::sleep (2);
    }
    for (int i = 0; i < 64; ++i)
        processBlock();
    return true;
}
} // namespace testing_support

namespace testing_support
{
// Waits, under the same hang bound, until the reverb's loader has done all it
// was asked; returns whether it did.
inline bool waitForLoader (const trv::ConvolutionReverb& reverb)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + 30000;
    while (reverb.isLoading())
    {
        if (juce::Time::getMillisecondCounter() > giveUp)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}
} // namespace testing_support
