#include "dsp/EffectRenderer.h"

#include "services/Logger.h"
#include "services/TreeLimits.h"

#include <algorithm>

namespace trv
{
namespace
{
const juce::Identifier typeId { "Type" };
const juce::String reverbType { "Reverb" };

// Room for this many effects is reserved, so that inserting on the audio
// thread never allocates; a longer tree makes the chain be rebuilt larger.
constexpr size_t minimumCapacity = 64;

bool isReverbEffectTree (const juce::ValueTree& effect)
{
    return effect.getProperty (typeId).toString() == reverbType;
}

constexpr std::int64_t nextSlot (std::int64_t index) noexcept
{
    return (index + 1) & (EffectRenderer::ringSize - 1);
}

// Holds the place of an effect kind that this build cannot make, so that chain
// positions stay tree positions. It leaves the audio untouched.
class PassThroughEffect final : public ModulatedEffect
{
public:
    PassThroughEffect (EffectRenderer& owner, const juce::ValueTree& effectState)
        : ModulatedEffect (owner, effectState, nullptr), type (effectState.getProperty (typeId).toString())
    {
    }

    juce::String getName() const override { return type; }
    void prepare (const AudioSpec&) override {}
    void reset() override {}
    void process (juce::dsp::AudioBlock<float>&) override {}
    size_t getNumModulations() const override { return 0; }
    MappingCurve& getModulation (size_t) override { return unused; }

private:
    juce::String type;
    MappingCurve unused { {}, { 0.0, 1.0 }, 0.0, {} };
};
} // namespace

EffectRenderer::EffectRenderer (EffectEngine& owner, juce::AudioParameterFloat* scale)
    : engine (owner), tree ("Renderer"), scaleParameter (scale)
{
    chain.reserve (minimumCapacity);
    chainCapacity = minimumCapacity;
    tree.addListener (this);
    edits.addClient (this);
}

EffectRenderer::~EffectRenderer()
{
    edits.removeClient (this);
    tree.removeListener (this);
    chain.clear();
}

std::unique_ptr<ModulatedEffect> EffectRenderer::createEffect (const juce::ValueTree& state)
{
    const auto found = factories.find (state.getProperty (typeId).toString());
    if (found == factories.end())
        return nullptr;
    return found->second (*this, state, nullptr);
}

std::unique_ptr<ModulatedEffect> EffectRenderer::createChainEffect (const juce::ValueTree& state)
{
    ++effectsBuilt;
    if (auto effect = createEffect (state))
        return effect;

    tsy::Logger::logFault ("Failed to create effect: " + state.getProperty (typeId).toString());
    return std::make_unique<PassThroughEffect> (*this, state);
}

void EffectRenderer::loadEffects (const juce::ValueTree& newTree, juce::UndoManager* undoManager)
{
    const juce::ScopedLock messageSide (messageLock);
    // The edits of the replacement are not posted: the chain is built anew
    // when the batch ends, also when the load changed nothing.
    const tsy::EditBatch::Scope batch (edits, undoManager);
    chainStale = true;
    tree.copyPropertiesAndChildrenFrom (newTree, undoManager);
}

void EffectRenderer::editBatchEnded()
{
    const juce::ScopedLock messageSide (messageLock);
    if (chainStale)
        rebuildChain();
}

bool EffectRenderer::editLeftToRebuild()
{
    if (rebuilding)
        return true;
    if (! edits.isOpen())
        return false;
    chainStale = true;
    return true;
}

juce::String EffectRenderer::findAdditionFault (const juce::ValueTree& chainTree, const juce::ValueTree& effect)
{
    if (chainTree.getNumChildren() >= maxEffects)
        return "The chain holds at most " + juce::String (maxEffects) + " effects";

    if (isReverbEffectTree (effect))
    {
        int reverbs = 0;
        for (const auto& child : chainTree)
            reverbs += isReverbEffectTree (child) ? 1 : 0;
        if (reverbs >= maxReverbs)
            return "The chain holds at most " + juce::String (maxReverbs) + " reverbs";
    }
    return {};
}

void EffectRenderer::limitChain (juce::ValueTree& chainTree)
{
    tsy::limitChildren (chainTree, maxEffects, "Effects beyond " + juce::String (maxEffects) + " left out of the chain: ");

    int reverbs = 0, dropped = 0;
    for (int i = 0; i < chainTree.getNumChildren();)
    {
        if (isReverbEffectTree (chainTree.getChild (i)) && ++reverbs > maxReverbs)
        {
            chainTree.removeChild (i, nullptr);
            ++dropped;
        }
        else
        {
            ++i;
        }
    }
    if (dropped > 0)
        tsy::Logger::logFault ("Reverbs beyond " + juce::String (maxReverbs) + " left out of the chain: " + juce::String (dropped));

    for (auto effect : chainTree)
        for (auto mapping : effect)
            tsy::limitChildren (mapping, MappingCurve::maxPoints,
                                "Mapping points beyond " + juce::String (MappingCurve::maxPoints) + " left out: ");
}

void EffectRenderer::rebuildChain()
{
    // Effects add their missing "mapping" children while they are built; those
    // edits are part of the new chain already.
    const juce::ScopedValueSetter<bool> building (rebuilding, true);
    chainStale = false;

    const auto capacity = std::max (minimumCapacity, (size_t) tree.getNumChildren() * 2);
    std::vector<std::unique_ptr<ModulatedEffect>> fresh;
    fresh.reserve (capacity);
    {
        // The other listeners of the tree take those additions as one edit.
        const tsy::EditBatch::Scope additions (edits, nullptr);
        for (const auto& child : tree)
            fresh.push_back (createChainEffect (child));
    }

    if (spec.isUsable())
        for (auto& effect : fresh)
            effect->prepare (spec);

    {
        const juce::ScopedLock audioSide (lock);
        std::swap (chain, fresh);
        ++generation;
        postGeneration = generation;
        // The replaced effects leave the chain before the next block, as a
        // removal would make them do (an LFE effect hands the LFE level back).
        for (auto& effect : fresh)
            effect->removedFromChain();
    }
    chainCapacity = capacity;
    // The old chain is destroyed here, after the audio thread is free to run again.
}

void EffectRenderer::addImpulseResponse (const juce::String& name, const void* data, int size)
{
    impulseResponses.push_back ({ name, data, size });
}

void EffectRenderer::prepare (const AudioSpec& newSpec)
{
    {
        const juce::ScopedLock messageSide (messageLock);
        spec = newSpec;

        // Effects still waiting in the ring were built before this spec: bring them
        // into the chain first so that they are prepared with it too.
        const juce::ScopedLock audioSide (lock);
        applyPendingCommands();

        if (spec.isUsable())
            for (auto& effect : chain)
                effect->prepare (spec);
    }
    // Every command is finished now.
    destroyReleased();
}

void EffectRenderer::destroyReleased()
{
    if (leftHolding.load() == leftHoldingCollected.load())
        return;

    std::array<std::unique_ptr<ModulatedEffect>, ringSize> effects;
    std::array<std::unique_ptr<MappingCurve::Table>, ringSize> tables;
    {
        const juce::ScopedLock messageSide (messageLock);
        // With the lock held the reader is in no slot, and messageLock keeps
        // the writer out: every slot outside [readIndex, writeIndex) is finished.
        const juce::ScopedLock audioSide (lock);
        const auto r = readIndex.load();
        const auto pending = (writeIndex.load() - r) & (ringSize - 1);
        for (std::int64_t i = pending; i < ringSize; ++i)
        {
            auto& slot = commands[(size_t) ((r + i) & (ringSize - 1))];
            std::swap (effects[(size_t) i], slot.effect);
            std::swap (tables[(size_t) i], slot.table);
        }
        leftHoldingCollected.store (leftHolding.load());
    }
    // They are destroyed here, after the audio thread is free to run again.
}

void EffectRenderer::retryStalledWork()
{
    if (! pendingWork->anyStalled())
        return;

    // With messageLock held no effect is destroyed (only destroyReleased, a
    // rebuild and posting let go of one, all under it), so the effects stay
    // valid after the audio lock is let go; they are asked outside it, since
    // making a thread may take a while.
    const juce::ScopedLock messageSide (messageLock);
    std::vector<ModulatedEffect*> effects;
    effects.reserve (chainCapacity);
    {
        const juce::ScopedLock audioSide (lock);
        for (auto& effect : chain)
            effects.push_back (effect.get());
    }
    for (auto* effect : effects)
        effect->retryStalledWork();
}

AudioSpec EffectRenderer::getSpec() const
{
    const juce::ScopedLock messageSide (messageLock);
    return spec;
}

void EffectRenderer::post (EffectCommand& command)
{
    const auto w = writeIndex.load();
    if (nextSlot (w) == readIndex.load())
    {
        // Full: the slot ahead may still be in the reader's hands. Nothing is
        // lost: the chain is built again from the tree, which already holds
        // this edit, and everything still pending becomes stale.
        rebuildChain();
        return;
    }

    command.generation = postGeneration;
    std::swap (commands[(size_t) w], command);
    writeIndex.exchange (nextSlot (w));
    // command now holds what the audio thread left in the slot; the caller
    // destroys it here, on the message side.
}

void EffectRenderer::postMappingPoints (const juce::ValueTree& mapping)
{
    const auto effectState = mapping.getParent();
    if (! effectState.isValid() || effectState.getParent() != tree)
        return;

    const juce::ScopedLock messageSide (messageLock);
    if (editLeftToRebuild())
        return;

    EffectCommand command;
    command.kind = EffectCommand::mappingPoints;
    command.index = tree.indexOf (effectState);
    command.name = mapping.getProperty (MappingCurve::nameProperty).toString();
    command.table = MappingCurve::makeTable (MappingCurve::readPoints (mapping));
    post (command);
}

void EffectRenderer::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier&)
{
    // "Modulator" and "bypassed" reach the effect through its own atomics.
    const auto parent = node.getParent();
    if (parent.hasType (MappingCurve::treeType))
        postMappingPoints (parent);
}

void EffectRenderer::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent != tree)
    {
        if (parent.hasType (MappingCurve::treeType))
            postMappingPoints (parent);
        return;
    }

    const juce::ScopedLock messageSide (messageLock);
    const int index = tree.indexOf (child);
    if (index < 0 || editLeftToRebuild())
        return;

    if ((size_t) tree.getNumChildren() > chainCapacity)
    {
        rebuildChain();
        return;
    }

    EffectCommand command;
    command.kind = EffectCommand::insert;
    command.index = index;
    command.effect = createChainEffect (child);
    if (spec.isUsable())
        command.effect->prepare (spec);
    post (command);
}

void EffectRenderer::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int formerIndex)
{
    if (parent == tree)
        postChainCommand (EffectCommand::remove, formerIndex, 0);
    else if (parent.hasType (MappingCurve::treeType))
        postMappingPoints (parent);
}

void EffectRenderer::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
{
    if (parent == tree)
        postChainCommand (EffectCommand::move, oldIndex, newIndex);
}

void EffectRenderer::postChainCommand (std::int32_t kind, std::int64_t index, std::int64_t index2)
{
    const juce::ScopedLock messageSide (messageLock);
    if (editLeftToRebuild())
        return;

    EffectCommand command;
    command.kind = kind;
    command.index = index;
    command.index2 = index2;
    post (command);
}

void EffectRenderer::applyPendingCommands() noexcept
{
    // Under the lock, so that commands and a chain replacement never overlap.
    const juce::ScopedLock audioSide (lock);
    for (;;)
    {
        const auto t = readIndex.load();
        if (t == writeIndex.load())
            return;

        readIndex.exchange (nextSlot (t));
        auto& command = commands[(size_t) t];
        apply (command);
        if (command.effect != nullptr || command.table != nullptr)
            leftHolding.fetch_add (1);
    }
}

void EffectRenderer::apply (EffectCommand& c) noexcept
{
    if (c.generation != generation)
        return; // meant for a chain that has been replaced

    const auto size = (std::int64_t) chain.size();
    const auto at = [this] (std::int64_t i) { return chain.begin() + (std::ptrdiff_t) i; };

    switch (c.kind)
    {
        case EffectCommand::insert:
            if (c.effect != nullptr && c.index >= 0 && c.index <= size && chain.size() < chain.capacity())
                chain.insert (at (c.index), std::move (c.effect));
            break;

        case EffectCommand::move:
            if (c.index >= 0 && c.index < size && c.index2 >= 0 && c.index2 < size)
            {
                if (c.index < c.index2)
                    std::rotate (at (c.index), at (c.index + 1), at (c.index2 + 1));
                else
                    std::rotate (at (c.index2), at (c.index), at (c.index + 1));
            }
            break;

        case EffectCommand::remove:
            if (c.index >= 0 && c.index < size)
            {
                c.effect = std::move (chain[(size_t) c.index]);
                chain.erase (at (c.index));
                c.effect->removedFromChain();
            }
            break;

        case EffectCommand::mappingPoints:
            if (c.index >= 0 && c.index < size)
                if (auto* curve = chain[(size_t) c.index]->findModulation (c.name))
                    curve->exchangeTable (c.table);
            break;

        default:
            break;
    }
}

void EffectRenderer::processChain (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (block.getNumSamples() == 0)
        return;

    const juce::ScopedLock audioSide (lock);
    for (auto& effect : chain)
        effect->process (block);
}

void EffectRenderer::resetChain() noexcept
{
    const juce::ScopedLock audioSide (lock);
    for (auto& effect : chain)
        effect->reset();
}
} // namespace trv
