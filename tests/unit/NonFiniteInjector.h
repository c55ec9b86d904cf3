#pragma once

#include <gtest/gtest.h>

#include "ReverbSettling.h"
#include "dsp/EffectRenderer.h"
#include "dsp/ModulatedEffect.h"
#include "dsp/ReverbEffect.h"

#include <atomic>

namespace testing_support
{
// An effect kind for tests: a pass-through that, once armed, writes one value
// (a NaN or an infinity) into the next block it processes, so that a value
// that is not finite arises inside the chain, after the input's check, and
// reaches the memory of the effects behind it.
class NonFiniteInjector final : public trv::ModulatedEffect
{
public:
    static constexpr const char* effectType = "NonFiniteInjector";

    NonFiniteInjector (trv::EffectRenderer& owner, const juce::ValueTree& effectState, juce::UndoManager* undoManager)
        : trv::ModulatedEffect (owner, effectState, undoManager)
    {
    }

    void arm (float value, int sample) noexcept
    {
        armedSample.store (sample);
        armedValue.store (value);
        armed.store (true);
    }

    // The first injector of a renderer's running chain, or null.
    static NonFiniteInjector* find (const trv::EffectRenderer& renderer)
    {
        for (const auto& effect : renderer.getChain())
            if (auto* injector = dynamic_cast<NonFiniteInjector*> (effect.get()))
                return injector;
        return nullptr;
    }

    juce::String getName() const override { return effectType; }
    void prepare (const trv::AudioSpec&) override {}
    void reset() override {}

    void process (juce::dsp::AudioBlock<float>& block) override
    {
        const auto at = (size_t) armedSample.load();
        if (armed.load() && at < block.getNumSamples())
        {
            block.setSample (0, (int) at, armedValue.load());
            armed.store (false);
        }
    }

    size_t getNumModulations() const override { return 0; }
    trv::MappingCurve& getModulation (size_t) override { return unused; }

private:
    std::atomic<bool> armed { false };
    std::atomic<float> armedValue { 0.0f };
    std::atomic<int> armedSample { 0 };
    trv::MappingCurve unused { {}, { 0.0, 1.0 }, 0.0, {} };
};

// A "Renderer" tree whose effects are of the given kinds, each an "Effect"
// with a "Type" and the extra properties given as "name=value" after it
// ("Reverb impulse=Submarine").
inline juce::ValueTree chainOf (std::initializer_list<const char*> kinds)
{
    juce::ValueTree chain ("Renderer");
    for (const auto* kind : kinds)
    {
        auto words = juce::StringArray::fromTokens (kind, " ", {});
        juce::ValueTree effect ("Effect");
        effect.setProperty ("Type", words[0], nullptr);
        for (int i = 1; i < words.size(); ++i)
            effect.setProperty (words[i].upToFirstOccurrenceOf ("=", false, false), words[i].fromFirstOccurrenceOf ("=", false, false), nullptr);
        chain.appendChild (effect, nullptr);
    }
    return chain;
}

// Calls playSilence (one block of silence through the processor) until every
// reverb of the renderer's chain plays its response, under the hang bound of
// playUntil, then `more` times while the response fades in.
template <typename PlaySilence>
void settleResponses (const trv::EffectRenderer& renderer, PlaySilence&& playSilence, int more)
{
    const auto loaded = [&renderer] {
        for (const auto& effect : renderer.getChain())
            if (auto* reverb = dynamic_cast<const trv::ReverbEffect<float>*> (effect.get()))
                if (reverb->getReverb().getCurrentImpulseSize() <= 1)
                    return false;
        return true;
    };
    EXPECT_TRUE (playUntil (loaded, playSilence)) << "a reverb's response did not arrive";
    for (int i = 0; i < more; ++i)
        playSilence();
}
} // namespace testing_support
