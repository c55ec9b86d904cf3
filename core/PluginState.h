#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "core/MessageThreadSide.h"
#include "dsp/PendingWork.h"
#include "services/EditBatch.h"

#include <atomic>
#include <cstdint>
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
    // Stores a restored editor size (any thread) and, on the message thread,
    // resizes an open editor.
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
// applied there; until then it counts as pending work, which an offline
// render waits for. A render cannot count on a message loop (a batch host may
// never run one), so the thread that renders offline applies a restore still
// pending itself, under the lock the message thread applies them under.
//
// The parameters, which are thread-safe, take a restore's values at once,
// on whatever thread the host restores: the host reads them back from the
// plug-in when its call returns, and learns them as it learns any restored
// state. From then on the parameters hold the truth: the rest of the restore,
// applied later, takes over the restored document around the parameter
// state's own values and never sets a parameter (the host would hear that as
// the user's edit, and a later edit would be undone). A save holds the
// parameters' live values with the chain, path and editor size of the
// latest restore, applied or still pending, and the values of a restore
// still setting them: never one project's values with another's chain or
// path.
//
// Nothing here waits for the message thread's queue, and neither a save nor
// a restore waits while another calls the host back. Any thread may delete
// it: a restore handed over is then dropped, and one being applied is waited
// for.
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

    // Applies now the restores that other threads handed over: on the message
    // thread, or on a thread that renders offline and so cannot wait for a
    // message loop that may never run. While a view of the state is open,
    // only the message thread applies them, where the view's listeners run.
    void applyPendingRestores();

    // Held on the message thread by a view of the state (the editor) while it
    // is open. An open view means a running message loop, which applies what
    // is pending, so no other thread applies a restore under the view.
    class View
    {
    public:
        explicit View (PluginState& s) : state (s) { state.setViewOpen (true); }
        ~View() { state.setViewOpen (false); }
        View (const View&) = delete;
        View& operator= (const View&) = delete;

    private:
        PluginState& state;
    };

    // Loads the chain and the path from the "TRAVULON_CONFIG" child of a
    // restored parameter state tree (message thread, or a thread rendering
    // offline that applies a pending restore).
    void applyConfig (const juce::ValueTree& stateTree);

    // Finds or appends the "TRAVULON_CONFIG" child of root, empties it and
    // fills it with copies of the given trees; invalid trees are left out.
    static juce::ValueTree fillConfig (juce::ValueTree root, const juce::ValueTree& effects, const juce::ValueTree& path);

    static juce::Point<int> clampEditorSize (juce::Point<int> size);

    // For tests and diagnostics: how many copies of a live tree the snapshot
    // that saves from other threads use has taken so far.
    int getSnapshotCopies() const noexcept { return snapshotCopies; }

private:
    void setViewOpen (bool open);

    struct Snapshot
    {
        juce::ValueTree parameters, effects, path;
    };

    juce::ValueTree makeDocument();
    // Hands a restore over and sets the parameters to its values at once
    // (any thread).
    void handOver (const void* data, int sizeInBytes);
    // Takes over the restored document, chain, path and editor size; changes
    // no parameter (under applyMutex).
    void applyRestore (const void* data, int sizeInBytes);
    // The restored tree's root properties and children other than the
    // parameters' become the parameter state's; its parameter children stay
    // with the values they hold, and take a restored value's own digits where
    // they hold that value.
    void takeOver (const juce::ValueTree& restored);
    void takeSnapshot();
    void takeSnapshotOf (const juce::ValueTree& changed);
    // Copies the changed part now, or when the open batch of its edits ends.
    void partChanged (const juce::ValueTree& changed);
    void editBatchEnded() override;
    // The size stored in the tree's config, where present, else the given one; clamped.
    static juce::Point<int> readEditorSize (const juce::ValueTree& stateTree, juce::Point<int> size);

    // Applies the restores handed over, in order (message thread, or a thread
    // rendering offline).
    void applyHandedOverRestores();
    // Message thread: an open editor follows a size that a restore applied on
    // another thread stored.
    void followEditorSize();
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

    std::mutex mutex; // guards snapshot, pendingBlocks and takingValues
    // A restore is handed over before it sets the parameters, which call the
    // host back meanwhile, and is listed here while it sets them: a save
    // holds its values then, as the parameters will in a moment.
    struct TakingValues
    {
        std::uint64_t serial;
        juce::ValueTree tree;
    };
    std::vector<TakingValues> takingValues;
    std::uint64_t takingSerials = 0; // guarded by mutex
    // Changes when a restore begins or ends setting the parameters: a save
    // that saw it change while it read their values reads them again.
    std::atomic<std::uint64_t> valueChanges { 0 };
    // Restores on several threads set the parameters one after another.
    std::mutex valuesMutex;
    // Held while handed-over restores are applied and while the message
    // thread reads the live trees for a save; recursive, as a listener may
    // save during an application. The order: applyMutex, valuesMutex, mutex.
    std::recursive_mutex applyMutex;
    bool applying = false; // guarded by applyMutex
    int viewsOpen = 0; // guarded by applyMutex
    std::atomic<bool> takingOver { false }; // set under applyMutex
    std::atomic<bool> editorSizeToFollow { false };
    Snapshot snapshot;
    std::vector<juce::MemoryBlock> pendingBlocks;

    MessageThreadSide messageThread { [this] { applyPendingRestores(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginState)
};
} // namespace trv
