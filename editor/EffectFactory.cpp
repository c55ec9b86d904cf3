/*
 * Maps effect type names to the functions that build their models, and holds the one shared
 * factory. The constructor fills the table, getInstance builds the factory on first use, and the
 * destructor withdraws the shared pointer.
 */
#include "editor/EffectFactory.h"

#include "dsp/DelayEffect.h"
#include "dsp/FilterEffect.h"
#include "dsp/GainEffect.h"
#include "dsp/LfeEffect.h"
#include "dsp/ReverbEffect.h"
#include "dsp/ShelfEffect.h"

#include <atomic>

namespace trv
{
namespace
{
std::atomic<EffectFactory*> instance { nullptr };
juce::CriticalSection instanceLock;
// Read and written only while instanceLock is held.
bool creating = false;
} // namespace

EffectFactory::EffectFactory()
{
    registerEffectClass<GainEffect<float>> (*this);
    registerEffectClass<DelayEffect<float>> (*this);
    registerEffectClass<LfeEffect<float>> (*this);
    // A row's model only answers questions: the reverb's holds no convolution.
    registerEffectClass<ReverbModel> (*this);
    registerEffectClass<FilterEffect<float>> (*this);
    registerEffectClass<ShelfEffect<float>> (*this);
}

EffectFactory::~EffectFactory()
{
    auto* self = this;
    // Clears the pointer only if it still names this object, so destroying a separately built
    // factory leaves the shared one in place.
    instance.compare_exchange_strong (self, nullptr);
    creators.clear();
}

EffectFactory* EffectFactory::getInstance()
{
    if (auto* existing = instance.load())
        return existing;

    const juce::ScopedLock lock (instanceLock);
    if (auto* existing = instance.load())
        return existing;

    // A constructor that asked for the instance again would recurse forever.
    jassert (! creating);
    // The lock is re-entrant, so a nested call on the same thread gets this far and is stopped by
    // the flag.
    if (creating)
        return nullptr;

    creating = true;
    auto* created = new EffectFactory();
    creating = false;
    instance.store (created);
    return created;
}

void EffectFactory::registerEffect (const juce::String& type, Creator creator)
{
    creators[type] = std::move (creator);
}

const EffectFactory::Creator* EffectFactory::findCreator (const juce::String& type) const
{
    const auto found = creators.find (type);
    return found == creators.end() ? nullptr : &found->second;
}
} // namespace trv
