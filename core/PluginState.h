#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "core/MessageThreadSide.h"
#include "dsp/PendingWork.h"
#include "services/EditBatch.h"

#include <functional>
#include <mutex>
#include <vector>

namespace trv
{
namespace StateIDs
{
    inline constexpr const char* params = "TRAVULON_PARAMS";
    inline constexpr const char* config = "TRAVULON_CONFIG";
    inline constexpr const char* effects = "Renderer";
    inline constexpr const char* path = "path";
    inline constexpr const char* lastWidth = "last_width";
    inline constexpr const char* lastHeight = "last_height";
} // namespace StateIDs

// How the saved state reaches the parts of one plug-in instance that live
// outside the parameter state.
struct StateParts
{
    // The live "Renderer" and "path" trees (message thread).
    std::function<juce::ValueTree()> getEffects;
    std::function<juce::ValueTree()> getPath;
    // Load the given chain or path into the live trees, in place, through the
    // given undo manager (null: not undoable) (message thread).
    std::function<void (const juce::ValueTree&, juce::UndoManager*)> loadEffects;
    std::function<void (const juce::ValueTree&, juce::UndoManager*)> loadPath;
    juce::UndoManager* undoManager = nullptr;
    // The batches in which loads and their undo and redo edit the live trees
    // (either may be null: every edit is then followed on its own).
    tsy::EditBatch* effectEdits = nullptr;
    tsy::EditBatch* pathEdits = nullptr;
    // What an offline render waits for: a restore counts there from the
    // moment it is handed to the message thread until it is applied (may be
    // null).
    std::shared_ptr<PendingWork> pendingWork;
    // The editor size to save (any thread).
    std::function<juce::Point<int>()> getEditorSize;
    // Stores a restored editor size and resizes an open editor (message thread).
    std::function<void (juce::Point<int>)> setEditorSize;
};

// Saves and restores the plug-in's whole state as one XML document: the
// parameter state with a "TRAVULON_CONFIG" child holding copies of the effect
// chain and the path and the editor size.
//
// Hosts may call save and restore on any thread, while the message thread
// edits the chain and path trees, which are not thread-safe. So the message
// thread keeps copies of those trees current, which saves from other threads
// use, and a restore from another thread is handed to the message thread and
// applied there; until then saves return the document being restored, and
// the restore counts as pending work, which an offline render waits for.
//
// The parameters, which are thread-safe, take a restore's values at once,
// on whatever thread the host restores: the host reads them back from the
// plug-in when its call returns, and learns them as it learns any restored
// state. A change of a parameter made later, on the message thread, would
// reach the host as the user's edit, so the message thread never changes one
// when it applies the rest of a restore.
//
// Nothing here waits for the message thread's queue; a restore from another
// thread at most waits while the message thread takes over the parameter
// tree of an earlier one. Any thread may delete it: a restore handed over is
// then dropped, and one being applied is waited for.
class PluginState : private juce::ValueTree::Listener, private tsy::EditBatch::Client
{
public:
    static constexpr int minWidth = 1600, maxWidth = 2400;
    static constexpr int minHeight = 1000, maxHeight = 2000;

    // Built on the message thread, after the parts it reaches.
    PluginState (juce::AudioProcessorValueTreeState& parameters, StateParts parts);
    ~PluginState() override;

    void save (juce::MemoryBlock& destination);
    void restore (const void* data, int sizeInBytes);

    // Message thread: applies now the restores that other threads handed over.
    void applyPendingRestores() { messageThread.handleUpdateNowIfNeeded(); }

    // Loads the chain and the path from the "TRAVULON_CONFIG" child of a
    // restored parameter state tree (message thread).
    void applyConfig (const juce::ValueTree& stateTree);

    // Finds or appends the "TRAVULON_CONFIG" child of root, empties it and
    // fills it with copies of the given trees; invalid trees are left out.
    static juce::ValueTree fillConfig (juce::ValueTree root, const juce::ValueTree& effects, const juce::ValueTree& path);

    static juce::Point<int> clampEditorSize (juce::Point<int> size);

    // For tests and diagnostics: how many copies of a live tree the snapshot
    // that saves from other threads use has taken so far.
    int getSnapshotCopies() const noexcept { return snapshotCopies; }

private:
    struct Snapshot
    {
        juce::ValueTree parameters, effects, path;
    };

    juce::ValueTree makeDocument();
    juce::ValueTree makeDocumentOffMessageThread();
    // Whether a restore sets the parameters to its values or finds them set
    // already (by the restore that handed it to the message thread).
    enum class Values
    {
        take,
        taken
    };
    void applyRestore (const void* data, int sizeInBytes, Values values);
    // Sets the parameters to the values of a restore at once (any thread).
    void takeRestoredValues (const void* data, int sizeInBytes);
    void takeSnapshot();
    void takeSnapshotOf (const juce::ValueTree& changed);
    // Copies the changed part now, or when the open batch of its edits ends.
    void partChanged (const juce::ValueTree& changed);
    void editBatchEnded() override;
    // The size stored in the tree's config, where present, else the given one; clamped.
    static juce::Point<int> readEditorSize (const juce::ValueTree& stateTree, juce::Point<int> size);

    // Message thread: applies the restores handed over, in order.
    void applyHandedOverRestores();
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override { partChanged (parent); }
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override { partChanged (parent); }
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override { partChanged (parent); }
    void valueTreeRedirected (juce::ValueTree&) override { takeSnapshot(); }

    juce::AudioProcessorValueTreeState& parameters;
    StateParts parts;

    // Handles on the live trees whose copies the snapshot keeps (message thread).
    juce::ValueTree watchedEffects, watchedPath;
    // Parts edited in an open batch, copied when it ends (message thread).
    bool effectsStale = false, pathStale = false;
    int snapshotCopies = 0;

    std::mutex mutex; // guards snapshot and pendingBlocks
    // Held while a restore sets the parameters or the parameter state takes
    // over a restored tree, so that a tree taken over keeps the values of a
    // restore another thread makes meanwhile.
    std::mutex valuesMutex;
    Snapshot snapshot;
    std::vector<juce::MemoryBlock> pendingBlocks;

    MessageThreadSide messageThread { [this] { applyHandedOverRestores(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginState)
};
} // namespace trv
