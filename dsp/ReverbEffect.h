#pragma once

#include "dsp/ConvolutionReverb.h"
#include "dsp/EffectRenderer.h"
#include "dsp/ModulatedEffect.h"
#include "services/Logger.h"

namespace trv
{
// The reverb as a display knows it: its name and its "Mix" curve. It holds no
// convolution, so building one loads no response, takes no lock of the
// renderer and starts no thread; it processes nothing.
class ReverbModel : public ModulatedEffect
{
public:
    static constexpr const char* effectType = "Reverb";

    ReverbModel (EffectRenderer& owner, const juce::ValueTree& effectState, juce::UndoManager* undoManager)
        : ModulatedEffect (owner, effectState, undoManager)
    {
        mixMapping.attachToEffect (state);
    }

    juce::String getName() const override { return "Reverb"; }
    void prepare (const AudioSpec&) override {}
    void reset() override {}
    void process (juce::dsp::AudioBlock<float>&) override {}

    size_t getNumModulations() const override { return 1; }
    MappingCurve& getModulation (size_t) override { return mixMapping; }

protected:
    MappingCurve mixMapping = makeReverbMixMapping();
};

// A convolution reverb whose wet share follows its "Mix" mapping. The
// "impulse" property names a built-in impulse response of the renderer or an
// absolute path to an audio file; it is followed while the effect lives.
template <typename SampleType>
class ReverbEffect final : public ReverbModel, private juce::ValueTree::Listener
{
public:
    ReverbEffect (EffectRenderer& owner, const juce::ValueTree& effectState, juce::UndoManager* undoManager)
        : ReverbModel (owner, effectState, undoManager), reverb (owner.getPendingWork())
    {
        loadImpulse (state.getProperty ("impulse", "Hall").toString());
        state.addListener (this);
    }

    ~ReverbEffect() override { state.removeListener (this); }

    // A built-in name (exact case) or a file path; returns at once, the
    // response is read and takes over later. A file that cannot be used is
    // logged and ignored: the current response stays.
    void loadImpulse (const juce::String& name)
    {
        for (const auto& response : renderer.getImpulseResponses())
        {
            if (response.name == name)
            {
                reverb.loadImpulse (response.data, (size_t) juce::jmax (0, response.size), name);
                return;
            }
        }
        reverb.loadImpulseFile (name);
    }

    void prepare (const AudioSpec& spec) override
    {
        reverb.prepare (spec.sampleRate, spec.blockSize, (int) spec.inputs.speakers.size());
    }

    void reset() override { reverb.reset(); }

    void retryStalledWork() override { reverb.retryWorker(); }

    void process (juce::dsp::AudioBlock<float>& block) override
    {
        const float v = getBlockModulatorValue (block.getNumSamples());
        if (isBypassed())
        {
            reverb.bypass (v);
            return;
        }
        reverb.process (block, v, [this] (float u) { return mixMapping.getMappedValue (u); });
    }

    const ConvolutionReverb& getReverb() const noexcept { return reverb; }
    ConvolutionReverb& getReverb() noexcept { return reverb; }

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        if (tree == state && property == juce::Identifier ("impulse"))
            loadImpulse (tree[property].toString());
    }

    ConvolutionReverb reverb;
};
} // namespace trv
