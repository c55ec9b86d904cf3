#pragma once

#include <atomic>
#include <memory>

#include "ParameterStateFixture.h"
#include "core/PluginState.h"

namespace testing_support
{
inline juce::ValueTree makeChain (std::initializer_list<const char*> types)
{
    juce::ValueTree chain ("Renderer");
    for (auto* type : types)
        chain.appendChild (juce::ValueTree ("Effect", { { "Type", type }, { "Modulator", 1 }, { "bypassed", false } }), nullptr);
    return chain;
}

inline juce::ValueTree makePath (int points, bool closed)
{
    juce::ValueTree path ("path", { { "close", closed } });
    for (int i = 0; i < points; ++i)
        path.appendChild (juce::ValueTree ("point", { { "x", 0.1 * i }, { "y", -0.5 }, { "z", 0.0 } }), nullptr);
    return path;
}

// A plug-in instance reduced to what its state and presets touch: the real
// parameters, a chain and a path tree that loads fill in place (as the engine
// does: the live trees themselves never change), an editor size, and the undo
// transactions the chain and the path were loaded in.
struct StateInstance
{
    ParameterStateProcessor processor;
    juce::ValueTree effects = makeChain ({ "Delay", "Gain", "eq" });
    juce::ValueTree path = makePath (5, true);
    std::atomic<int> width { 1600 }, height { 1000 };
    int editorResizes = 0;
    juce::StringArray transactions;

    std::unique_ptr<trv::PluginState> state = std::make_unique<trv::PluginState> (processor.state, makeParts());

    trv::StateParts makeParts()
    {
        trv::StateParts parts;
        parts.getEffects = [this] { return effects; };
        parts.getPath = [this] { return path; };
        parts.loadEffects = [this] (const juce::ValueTree& tree, juce::UndoManager* um) {
            effects.copyPropertiesAndChildrenFrom (tree, um);
            transactions.add (describeLoad (tree, um));
        };
        parts.loadPath = [this] (const juce::ValueTree& tree, juce::UndoManager* um) {
            path.copyPropertiesAndChildrenFrom (tree, um);
            transactions.add (describeLoad (tree, um));
        };
        parts.undoManager = &processor.undoManager;
        parts.getEditorSize = [this] { return juce::Point<int> (width, height); };
        parts.setEditorSize = [this] (juce::Point<int> size) {
            width = size.x;
            height = size.y;
            ++editorResizes;
        };
        return parts;
    }

    // Edits outside the undo history that leave the chain or the path equal to the given tree.
    void setEffects (const juce::ValueTree& chain) { effects.copyPropertiesAndChildrenFrom (chain, nullptr); }
    void setPath (const juce::ValueTree& newPath) { path.copyPropertiesAndChildrenFrom (newPath, nullptr); }

    // The transaction a load went into (read after its edits: the undo manager
    // opens a begun transaction only with its first edit), or that it was not undoable.
    juce::String describeLoad (const juce::ValueTree& tree, juce::UndoManager* um) const
    {
        const auto transaction = um != nullptr ? um->getCurrentTransactionName() : juce::String ("not undoable");
        return transaction + ": " + tree.getType().toString();
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        state->save (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block) { state->restore (block.getData(), (int) block.getSize()); }

    float value (const char* id) { return processor.state.getRawParameterValue (id)->load(); }
    void setValue (const char* id, float plain)
    {
        auto* p = processor.state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
};
} // namespace testing_support
