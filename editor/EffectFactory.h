#pragma once

#include <juce_events/juce_events.h>

#include "dsp/EffectRenderer.h"

#include <functional>
#include <memory>
#include <unordered_map>

namespace trv
{
// Builds the editor's own models of chain effects from their "Effect" trees,
// keyed by the tree's "Type": the classes the audio side runs, or for a kind
// whose effect holds engine resources (the reverb) its model class. A model
// never changes engine state, takes the renderer's lock or starts a thread.
class EffectFactory : public juce::DeletedAtShutdown
{
public:
    using Creator = std::function<std::unique_ptr<ModulatedEffect> (EffectRenderer&, const juce::ValueTree&, juce::UndoManager*)>;

    EffectFactory();
    ~EffectFactory() override;

    static EffectFactory* getInstance();

    // A later registration under the same name replaces the earlier one.
    void registerEffect (const juce::String& type, Creator creator);

    // The creator registered under exactly this name, or null.
    const Creator* findCreator (const juce::String& type) const;

private:
    struct StringHash
    {
        size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
    };

    std::unordered_map<juce::String, Creator, StringHash> creators;

    JUCE_DECLARE_NON_COPYABLE (EffectFactory)
};

template <typename EffectClass>
void registerEffectClass (EffectFactory& factory)
{
    factory.registerEffect (EffectClass::effectType, [] (EffectRenderer& renderer, const juce::ValueTree& tree, juce::UndoManager* um)
                            { return std::unique_ptr<ModulatedEffect> (std::make_unique<EffectClass> (renderer, tree, um)); });
}
} // namespace trv
