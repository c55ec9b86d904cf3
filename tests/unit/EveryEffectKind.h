/*
 * Gives tests one shared call that readies a renderer they pass in for chains mixing delay, gain,
 * shelf, filter, reverb and LFE effects. Each class is instantiated with float, and the function
 * keeps no state.
 */
#pragma once

#include "dsp/DelayEffect.h"
#include "dsp/EffectRenderer.h"
#include "dsp/FilterEffect.h"
#include "dsp/GainEffect.h"
#include "dsp/LfeEffect.h"
#include "dsp/ReverbEffect.h"
#include "dsp/ShelfEffect.h"

namespace testing_support
{
// Registers the six effect kinds the audio engine offers.
inline void registerEveryKind (trv::EffectRenderer& renderer)
{
    renderer.registerEffect<trv::DelayEffect<float>>();
    renderer.registerEffect<trv::GainEffect<float>>();
    renderer.registerEffect<trv::ShelfEffect<float>>();
    renderer.registerEffect<trv::FilterEffect<float>>();
    renderer.registerEffect<trv::ReverbEffect<float>>();
    renderer.registerEffect<trv::LfeEffect<float>>();
}
} // namespace testing_support
