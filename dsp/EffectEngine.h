#pragma once

#include <cstddef>

namespace trv
{
// What the effect chain needs of the audio engine. trv::AudioEngine implements
// it; tests use a double. The effect renderer holds a reference to it and every
// effect reaches it through its renderer.
class EffectEngine
{
public:
    virtual ~EffectEngine() = default;

    // The value of a modulator (a ModulatorType id; others give 0) at one record
    // of the engine's position buffer for the current block, computed with
    // computeModulatorValue (Modulators.h) from the record, the "scale"
    // parameter over its largest value and the block speed the renderer holds.
    // Called on the audio thread by every effect once per block, and on the
    // message thread by the editor's mapping views: it must never block, must
    // never allocate, and must give 0 for an index outside the buffer's current
    // size rather than read past it.
    virtual float getModulatorValue (int modulator, std::size_t sampleIndex) const noexcept = 0;

    // Gain of the output layout's LFE channel, linear. Called by the LFE effect
    // on the audio thread once per block, and with 0 when an LFE effect leaves
    // the chain or is destroyed, possibly on the message thread while audio
    // runs. Store it in an atomic (trv::SpeakerPanner::requestLfeGain) and let
    // the audio thread apply it to the panner (applyRequestedLfeGain).
    virtual void setLfeGain (float gain) noexcept = 0;
};
} // namespace trv
