#include "services/EditBatch.h"

#include <algorithm>

namespace tsy
{
// One end of a batch inside an undo transaction. Undo runs a transaction's
// actions backwards, so the closing marker opens the batch there and the
// opening marker closes it.
class EditBatch::Marker final : public juce::UndoableAction
{
public:
    Marker (EditBatch& owner, bool opensBatch) : batch (owner), opens (opensBatch) {}

    bool perform() override { return toggle (opens); }
    bool undo() override { return toggle (! opens); }

private:
    bool toggle (bool open)
    {
        if (open)
            batch.open();
        else
            batch.close();
        return true;
    }

    EditBatch& batch;
    const bool opens;
};

EditBatch::Scope::Scope (EditBatch& owner, juce::UndoManager* um) : batch (owner), undoManager (um)
{
    // perform refuses while an undo or redo runs; the batch is then opened here.
    if (undoManager == nullptr || ! undoManager->perform (new Marker (batch, true)))
    {
        undoManager = nullptr;
        batch.open();
    }
}

EditBatch::Scope::~Scope()
{
    if (undoManager == nullptr || ! undoManager->perform (new Marker (batch, false)))
        batch.close();
}

void EditBatch::addClient (Client* client)
{
    if (std::find (clients.begin(), clients.end(), client) == clients.end())
        clients.push_back (client);
}

void EditBatch::removeClient (Client* client)
{
    clients.erase (std::remove (clients.begin(), clients.end(), client), clients.end());
}

void EditBatch::close()
{
    if (depth == 0 || --depth > 0)
        return;
    // A client may edit the tree in batches of its own while it is told (an
    // effect chain built anew adds the mappings its effects miss), or stop
    // listening: each is told from a copy of the list.
    const auto toTell = clients;
    for (auto* client : toTell)
        if (std::find (clients.begin(), clients.end(), client) != clients.end())
            client->editBatchEnded();
}
} // namespace tsy
