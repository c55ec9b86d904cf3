#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace tsy
{
// Lets the listeners of a tree hold back the work they do after each edit
// (rebuilding what they derive from the tree) while a batch of edits runs, and
// do it once when the batch ends. A load that replaces a tree child by child
// is one batch; so are the undo and the redo of that load, since the batch is
// bracketed by two marker actions inside the load's undo transaction.
// Message thread only.
class EditBatch
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;
        // The outermost batch has ended; the tree is complete again.
        virtual void editBatchEnded() = 0;
    };

    // Clients are told in the order they were added.
    void addClient (Client* client);
    void removeClient (Client* client);

    bool isOpen() const noexcept { return depth > 0; }

    // Opens a batch for the edits made while it lives. With an undo manager
    // the batch also spans the undo and the redo of those edits, which must
    // then go through that undo manager in its current transaction.
    class Scope
    {
    public:
        Scope (EditBatch& batch, juce::UndoManager* undoManager);
        ~Scope();

    private:
        EditBatch& batch;
        juce::UndoManager* undoManager;
        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

private:
    class Marker;

    void open() noexcept { ++depth; }
    void close();

    int depth = 0;
    std::vector<Client*> clients;
};
} // namespace tsy
