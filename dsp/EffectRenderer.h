#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/AudioSpec.h"
#include "dsp/PendingWork.h"
#include "dsp/EffectEngine.h"
#include "dsp/MappingCurve.h"
#include "dsp/ModulatedEffect.h"
#include "services/EditBatch.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace trv
{
// One slot of the renderer's command ring. The message thread fills it; the
// audio thread applies it and leaves in it whatever must be destroyed off the
// audio thread (a removed effect, a replaced mapping table), until the message
// side collects the finished slots (EffectRenderer::destroyReleased) or writes
// the slot again.
struct EffectCommand
{
    enum Kind : std::int32_t
    {
        none = 0,
        insert = 1,
        move = 4,
        remove = 5,
        mappingPoints = 7,
    };

    std::int32_t kind = none;
    std::int64_t index = 0;
    std::int64_t index2 = 0;
    juce::String name;
    std::unique_ptr<ModulatedEffect> effect;
    // The mapping's new table, built on the message thread (null: no points).
    std::unique_ptr<MappingCurve::Table> table;
    // The chain the command was posted for; commands of a replaced chain are dropped.
    std::uint64_t generation = 0;
};

// A built-in impulse response: the bytes of an embedded audio file.
struct ImpulseResponse
{
    juce::String name;
    const void* data = nullptr;
    int size = 0;
};

// Owns the running effect chain and keeps it in step with the "Renderer" tree.
// Tree edits are turned into commands on the message thread and handed to the
// audio thread through a 32-slot ring; the audio thread never reads a tree,
// never builds a table and never destroys an effect. What it lets go of waits
// in the ring for destroyReleased, which the owner calls periodically.
//
// Chain positions are tree positions: every child of the tree has one effect in
// the chain, a silent pass-through for a "Type" without a factory.
class EffectRenderer : private juce::ValueTree::Listener,
                       private tsy::EditBatch::Client
{
public:
    using Factory = std::function<std::unique_ptr<ModulatedEffect> (EffectRenderer&, const juce::ValueTree&, juce::UndoManager*)>;

    static constexpr int ringSize = 32;

    // The longest chain read from a state or a preset: every delay holds 10 s
    // of memory, so a chain of thousands would exhaust it. Of these at most
    // maxReverbs may be reverbs: each loads its impulse response on a thread
    // of its own, which takes a good tenth of a second.
    static constexpr int maxEffects = 32;
    static constexpr int maxReverbs = 4;

    EffectRenderer (EffectEngine& engine, juce::AudioParameterFloat* scaleParameter);
    ~EffectRenderer() override;

    // Registers T under T::effectType, replacing an earlier registration.
    template <typename T>
    void registerEffect()
    {
        factories[T::effectType] = [] (EffectRenderer& r, const juce::ValueTree& state, juce::UndoManager* um)
        { return std::unique_ptr<ModulatedEffect> (std::make_unique<T> (r, state, um)); };
    }

    // A new effect for an "Effect" tree, null when no factory knows its "Type".
    std::unique_ptr<ModulatedEffect> createEffect (const juce::ValueTree& state);

    // Loads a chain (state restore, presets): the renderer's one "Renderer"
    // tree takes the properties and copies of the children of newTree, in
    // place and through the undo manager when one is given, so that everyone
    // listening to the tree, and every undo step, stays on the live tree. The
    // running chain is then built anew from it, once for the load and once for
    // each undo or redo of it.
    void loadEffects (const juce::ValueTree& newTree, juce::UndoManager* undoManager = nullptr);

    // Why the chain tree cannot take this "Effect" as one more, or an empty
    // text when it can. Every edit that adds effects asks it first, so that a
    // save never holds more than a load keeps (limitChain).
    static juce::String findAdditionFault (const juce::ValueTree& chainTree, const juce::ValueTree& effect);

    // Cuts a "Renderer" tree read from a state or a preset down to maxEffects
    // effects, maxReverbs of them reverbs, with at most MappingCurve::maxPoints
    // points per mapping, logging what is left out.
    static void limitChain (juce::ValueTree& chainTree);

    void addImpulseResponse (const juce::String& name, const void* data, int size);

    // Audio preparation: stores the spec, applies pending commands, prepares
    // every effect of the chain with it and destroys what the commands let go
    // of. Call it while audio is stopped (the host's prepare step); it takes
    // the renderer's lock.
    void prepare (const AudioSpec& newSpec);

    // Message side: destroys what the audio thread has let go of in the
    // commands it has finished (removed effects, replaced mapping tables),
    // holding the renderer's lock only to take them out of the ring. Call it
    // often (a timer): a removed reverb holds tens of megabytes and threads
    // until then. Nearly free when there is nothing to destroy.
    void destroyReleased();

    // Message side: the effects of the running chain whose background work
    // could not start for want of a thread (a reverb's worker) try again.
    // Call it often (a timer): each effect keeps its own pace, and while no
    // work is stalled it costs one atomic read.
    void retryStalledWork();

    // Audio thread, once per block, before processChain.
    void applyPendingCommands() noexcept;
    // Audio thread: every effect of the chain in order, under the lock. A block
    // of 0 samples does nothing.
    void processChain (juce::dsp::AudioBlock<float>& block) noexcept;
    // Audio thread: every effect of the chain forgets what it has heard
    // (ModulatedEffect::reset), under the lock.
    void resetChain() noexcept;

    // The lock under which the chain is processed; the message side takes it
    // only to swap a chain in.
    const juce::CriticalSection& getProcessLock() const noexcept { return lock; }

    EffectEngine& getEngine() const noexcept { return engine; }
    const juce::ValueTree& getTree() const noexcept { return tree; }
    AudioSpec getSpec() const;
    juce::AudioParameterFloat* getScaleParameter() const noexcept { return scaleParameter; }
    const std::vector<ImpulseResponse>& getImpulseResponses() const noexcept { return impulseResponses; }

    // What the reverbs of the chain share about their background work:
    // whether one still works on a response or an engine.
    const std::shared_ptr<PendingWork>& getPendingWork() const noexcept { return pendingWork; }

    // Block speed in room units per second, stored by the position stage.
    void setSpeed (float newSpeed) noexcept { speed.store (newSpeed); }
    float getSpeed() const noexcept { return speed.load(); }

    // For tests and diagnostics: the effects of the running chain. Only valid
    // while no audio thread runs the chain.
    const std::vector<std::unique_ptr<ModulatedEffect>>& getChain() const noexcept { return chain; }
    // For tests and diagnostics: how many effects have been built for the chain.
    int getEffectsBuilt() const noexcept { return effectsBuilt; }

    // Batches of chain edits: while one is open, edits of the tree post
    // nothing, and the chain is built anew from the tree when it ends.
    tsy::EditBatch& getEditBatch() noexcept { return edits; }

private:
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void editBatchEnded() override;
    // True when the edit is left to the rebuild at the end of the open batch
    // or to the rebuild under way (call under messageLock).
    bool editLeftToRebuild();

    std::unique_ptr<ModulatedEffect> createChainEffect (const juce::ValueTree& state);
    void postMappingPoints (const juce::ValueTree& mapping);
    void postChainCommand (std::int32_t kind, std::int64_t index, std::int64_t index2);
    void post (EffectCommand& command);
    void rebuildChain();
    void apply (EffectCommand& command) noexcept;

    EffectEngine& engine;
    juce::ValueTree tree;
    AudioSpec spec;
    std::shared_ptr<PendingWork> pendingWork = std::make_shared<PendingWork>();
    std::array<EffectCommand, ringSize> commands;
    std::atomic<std::int64_t> readIndex { 0 };
    std::atomic<std::int64_t> writeIndex { 0 };
    // How many applied commands the audio thread has left holding something,
    // and how many of those destroyReleased has taken out of the ring.
    std::atomic<std::uint64_t> leftHolding { 0 };
    std::atomic<std::uint64_t> leftHoldingCollected { 0 };
    std::atomic<float> speed { 0.0f };
    juce::AudioParameterFloat* scaleParameter;
    std::map<juce::String, Factory> factories;
    std::vector<ImpulseResponse> impulseResponses;

    // Held by the audio thread while it applies commands and runs the chain,
    // and by the message side while it swaps in a new chain.
    juce::CriticalSection lock;
    std::vector<std::unique_ptr<ModulatedEffect>> chain;
    std::uint64_t generation = 0; // of chain; changed under lock

    // Message side: serialises posting, chain loads and preparation, so that no
    // effect is posted prepared with a spec that a preparation has replaced.
    juce::CriticalSection messageLock;
    std::uint64_t postGeneration = 0;
    size_t chainCapacity = 0;
    bool rebuilding = false;
    tsy::EditBatch edits;
    bool chainStale = false; // edits of the open batch wait for the rebuild at its end
    int effectsBuilt = 0;

    JUCE_DECLARE_NON_COPYABLE (EffectRenderer)
};
} // namespace trv
