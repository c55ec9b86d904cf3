#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/AudioSpec.h"
#include "dsp/MappingCurve.h"

#include <atomic>
#include <functional>

namespace trv
{
class EffectRenderer;
class EffectEngine;

using tsy::dsp::AudioSpec;

// Keeps an atomic equal to a juce::Value. Updates arrive on the message thread
// (a tree property's value updates asynchronously), never on the audio thread.
template <typename T>
class AtomicUpdater : public juce::Value::Listener
{
public:
    explicit AtomicUpdater (std::atomic<T>& targetToWrite) : target (&targetToWrite) { value.addListener (this); }
    ~AtomicUpdater() override = default;

    void valueChanged (juce::Value&) override { target->exchange (static_cast<T> (value.getValue())); }

    juce::Value& getValue() noexcept { return value; }

private:
    std::atomic<T>* target;
    juce::Value value;
};

// Base of every effect kind of the chain. It ties one "Effect" tree of the
// "Renderer" tree to the processing object and mirrors the tree's "Modulator"
// and "bypassed" properties into atomics for the audio thread.
//
// Each kind derives from it, declares its registry key as
//     static constexpr const char* effectType = "Gain";
// and gets its block's modulator value from getBlockModulatorValue.
class ModulatedEffect
{
public:
    ModulatedEffect (EffectRenderer& owner, const juce::ValueTree& effectState, juce::UndoManager* undoManager);
    virtual ~ModulatedEffect() = default;

    virtual juce::String getName() const = 0;
    virtual void prepare (const AudioSpec& spec) = 0;
    // Forgets everything the effect has heard (delay lines, filter and
    // convolution memory, ramps), as if it had been prepared anew; the
    // settings stay. Audio thread, under the renderer's lock: it must neither
    // allocate nor wait.
    virtual void reset() = 0;
    virtual void releaseResources() {}
    // The effect's background work could not start for want of a thread: it
    // tries again, at most as often as it finds reasonable. Message side,
    // under the renderer's message lock, while the chain may be processed.
    virtual void retryStalledWork() {}
    // Processes one block in place; audio thread, under the renderer's lock.
    virtual void process (juce::dsp::AudioBlock<float>& block) = 0;
    virtual void setRampDuration (double seconds) {}
    virtual size_t getNumModulations() const = 0;
    virtual MappingCurve& getModulation (size_t index) = 0;
    // Text of a mapped value of parameter index; empty unless the kind has one.
    virtual std::function<juce::String (double)> getValueToStringFunc (size_t index) { return {}; }

    // Called when the effect leaves the running chain, long before it is
    // destroyed on the message thread: on the audio thread for a removal, under
    // the renderer's lock when a load replaces the chain. Must not allocate.
    virtual void removedFromChain() noexcept {}

    // The curve of this name, or null; used for mapping edits of a running effect.
    MappingCurve* findModulation (const juce::String& name);

    // The modulator's value at the block's last sample; a block of 0 samples
    // reads sample 0 rather than wrapping around.
    float getBlockModulatorValue (size_t numSamples) const noexcept;

    EffectRenderer& getRenderer() const noexcept { return renderer; }
    EffectEngine& getEngine() const noexcept;
    const juce::ValueTree& getState() const noexcept { return state; }
    int getModulator() const noexcept { return modulator.load(); }
    bool isBypassed() const noexcept { return bypassed.load(); }

protected:
    EffectRenderer& renderer;
    juce::ValueTree state;
    std::atomic<int> modulator { 1 };
    AtomicUpdater<int> modulatorUpdater { modulator };
    std::atomic<bool> bypassed { false };
    AtomicUpdater<bool> bypassUpdater { bypassed };

private:
    JUCE_DECLARE_NON_COPYABLE (ModulatedEffect)
};

// The text of a level in decibels, rounded to whole decibels.
juce::String decibelText (double decibels);
} // namespace trv
