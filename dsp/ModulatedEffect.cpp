#include "dsp/ModulatedEffect.h"

#include "dsp/EffectRenderer.h"

namespace trv
{
ModulatedEffect::ModulatedEffect (EffectRenderer& owner, const juce::ValueTree& effectState, juce::UndoManager* undoManager)
    : renderer (owner), state (effectState)
{
    // Referring a listened Value to the property notifies at once, so both
    // atomics take the tree's current values here (missing: 0 and false).
    modulatorUpdater.getValue().referTo (state.getPropertyAsValue ("Modulator", undoManager));
    bypassUpdater.getValue().referTo (state.getPropertyAsValue ("bypassed", undoManager));
}

MappingCurve* ModulatedEffect::findModulation (const juce::String& name)
{
    for (size_t i = 0; i < getNumModulations(); ++i)
        if (getModulation (i).getName() == name)
            return &getModulation (i);
    return nullptr;
}

float ModulatedEffect::getBlockModulatorValue (size_t numSamples) const noexcept
{
    return getEngine().getModulatorValue (modulator.load(), numSamples > 0 ? numSamples - 1 : 0);
}

EffectEngine& ModulatedEffect::getEngine() const noexcept
{
    return renderer.getEngine();
}

juce::String decibelText (double decibels)
{
    return juce::String (juce::roundToInt (decibels)) + " dB";
}
} // namespace trv
