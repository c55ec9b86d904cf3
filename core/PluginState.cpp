#include "core/PluginState.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "dsp/EffectRenderer.h"
#include "scene/PathScene.h"
#include "services/Logger.h"
#include "services/StoredParameters.h"
#include "services/XmlGate.h"

namespace trv
{
namespace
{
    bool onMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }

    // JUCE's XML state block: a magic number, the text's length and the text
    // (as juce::AudioProcessor::copyXmlToBinary writes it). The text is read
    // as far as both the length and the data reach, and only through the gate.
    std::unique_ptr<juce::XmlElement> readBlock (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magicXmlNumber = 0x21324356;
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
            return {};
        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (length <= 0)
            return {};
        return tsy::XmlGate::parse (static_cast<const char*> (data) + 8, (std::size_t) juce::jmin (sizeInBytes - 8, length), "state");
    }

    // Cuts the chain and the path of a stored document down to what the engine
    // can bear before the document is copied around; the loads cut them again
    // (presets reach them without passing here), which then finds nothing to do.
    void limitParts (const juce::ValueTree& document)
    {
        const auto config = document.getChildWithName (StateIDs::config);
        if (auto chain = config.getChildWithName (StateIDs::effects); chain.isValid())
            EffectRenderer::limitChain (chain);
        if (auto path = config.getChildWithName (StateIDs::path); path.isValid())
            PathScene::limitPath (path);
    }

    // A restored document as the parameter state may take it over.
    struct StateDocument
    {
        juce::ValueTree tree;    // invalid when the bytes hold no parameter state
        juce::String storedType; // the root's name as stored
    };

    // The root's name is compared ignoring case, as JUCE's state helpers do;
    // a tree taken over keeps the parameter state's own type, so that a name
    // in another case never reaches a later save. Its parameter values are
    // brought to what the parameters can hold.
    StateDocument readStateDocument (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& parameters)
    {
        auto xml = readBlock (data, sizeInBytes);
        if (xml == nullptr || ! xml->hasTagName (StateIDs::params))
            return {};

        StateDocument document { {}, xml->getTagName() };
        xml->setTagName (StateIDs::params);
        document.tree = juce::ValueTree::fromXml (*xml);
        tsy::sanitiseStoredParameters (document.tree, parameters);
        limitParts (document.tree);
        return document;
    }

    bool hasExactType (const StateDocument& document) { return document.storedType == StateIDs::params; }

    // The normalised value whose plain value is exactly plain, when one lies
    // within a few float steps of the plain value's normalised form; else that
    // normalised form.
    float normalisedValueFor (const juce::RangedAudioParameter& parameter, float plain)
    {
        const float guess = parameter.convertTo0to1 (plain);
        float up = guess, down = guess;
        for (int step = 0; step < 16; ++step)
        {
            if (parameter.convertFrom0to1 (up) == plain)
                return up;
            if (parameter.convertFrom0to1 (down) == plain)
                return down;
            up = std::nextafter (up, 1.0f);
            down = std::nextafter (down, 0.0f);
        }
        return guess;
    }

    // The plain value a restored parameter child stands for: its stored value,
    // or the parameter's default where it has none, as the parameter state
    // reads the child.
    float restoredValueOf (const juce::ValueTree& child, const juce::RangedAudioParameter& parameter)
    {
        return child.hasProperty ("value") ? (float) child.getProperty ("value")
                                           : parameter.convertFrom0to1 (parameter.getDefaultValue());
    }

    // Whether the parameter holds what setting it to the normalised value
    // gives it: it keeps the plain value, and reports that value's normalised
    // form, which may differ from the value it was set to by a float step.
    bool holds (const juce::RangedAudioParameter& parameter, float normalised)
    {
        return parameter.getValue() == parameter.convertTo0to1 (parameter.convertFrom0to1 (normalised));
    }

    // Calls fn (index, child, parameter, reported value) for each child of a
    // restored tree that holds a parameter's value.
    template <typename Fn>
    void forEachRestoredParameter (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& tree, Fn&& fn)
    {
        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            auto child = tree.getChild (i);
            if (! child.hasType ("PARAM"))
                continue;
            const auto id = child.getProperty ("id").toString();
            auto* parameter = parameters.getParameter (id);
            auto* reported = parameters.getRawParameterValue (id);
            if (parameter != nullptr && reported != nullptr)
                fn (i, child, *parameter, *reported);
        }
    }

    // Each parameter takes its restored value, as the normalised value whose
    // plain value is exactly the stored one wherever there is one. The
    // parameter state would set it through the normalised form of the stored
    // value, and the way back from that can move a value on a skewed range by
    // a float step or two; it would also leave a value only nearly equal to
    // the one held before as it was.
    void takeValues (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& storedTree)
    {
        forEachRestoredParameter (parameters, storedTree, [] (int, const auto& child, auto& parameter, auto&) {
            const float normalised = normalisedValueFor (parameter, restoredValueOf (child, parameter));
            if (! holds (parameter, normalised))
                parameter.setValueNotifyingHost (normalised);
        });
    }

    // The parameter state reports and saves the value its parameter holds,
    // which is the stored value only to within the float steps of the way
    // back from its normalised form. So a restored session would neither hold
    // nor save again what was stored. Where a parameter holds the restored
    // value, the value the parameter state reports and saves becomes the
    // stored one itself; a stored value the parameter cannot take (outside
    // its range, between its steps) keeps the parameter's nearest legal value.
    void setStoredValuesExactly (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& storedTree)
    {
        forEachRestoredParameter (parameters, storedTree, [&parameters] (int, const auto& child, auto& parameter, auto& reported) {
            if (! child.hasProperty ("value"))
                return;
            float held = reported.load();
            const float stored = (float) child.getProperty ("value");
            const float normalised = normalisedValueFor (parameter, stored);
            if (! holds (parameter, normalised))
                return;

            const auto& range = parameter.getNormalisableRange();
            const float roundingTolerance = (range.end - range.start) * 1.0e-6f;
            if (std::abs (parameter.convertFrom0to1 (normalised) - stored) > roundingTolerance)
                return;

            // Not where the host has set the parameter meanwhile: its value
            // stays, and the parameter state writes it into the tree later.
            if (! reported.compare_exchange_strong (held, stored))
                return;
            auto live = parameters.state.getChildWithProperty ("id", child.getProperty ("id"));
            if (live.isValid())
                live.setProperty ("value", child.getProperty ("value"), nullptr);
        });
    }

    // The parameter state sets a parameter to the value its tree holds when
    // that changes. While the tree takes over a restored one on its own, the
    // parameter state does not follow it: a host's edit landing meanwhile is
    // never set back.
    template <typename Fn>
    void withoutFollowingTheTree (juce::AudioProcessorValueTreeState& parameters, Fn&& fn)
    {
        static_assert (std::is_base_of_v<juce::ValueTree::Listener, juce::AudioProcessorValueTreeState>);
        // A private base: a C-style cast is the one way to reach it.
        auto& follower = (juce::ValueTree::Listener&) parameters;
        parameters.state.removeListener (&follower);
        fn();
        parameters.state.addListener (&follower);
    }

    void setEditorSizeProperties (juce::ValueTree config, juce::Point<int> size)
    {
        config.setProperty (StateIDs::lastWidth, size.x, nullptr);
        config.setProperty (StateIDs::lastHeight, size.y, nullptr);
    }

    // Writes the live parameter values into a copy of the parameter tree, as
    // the parameter state does when it flushes its own tree.
    void writeParameterValues (juce::ValueTree& stateTree, juce::AudioProcessorValueTreeState& parameters)
    {
        for (auto child : stateTree)
        {
            if (! child.hasType ("PARAM"))
                continue;
            if (auto* value = parameters.getRawParameterValue (child.getProperty ("id").toString()))
            {
                const float current = value->load();
                if (! child.hasProperty ("value") || (float) child.getProperty ("value") != current)
                    child.setProperty ("value", current, nullptr);
            }
        }
    }

    // Writes a restored tree's parameter values into a document, as the
    // parameters hold them once the restore has set them.
    void writeRestoredValues (juce::ValueTree& stateTree, const juce::ValueTree& restoredTree)
    {
        for (const auto& restored : restoredTree)
        {
            if (! restored.hasType ("PARAM"))
                continue;
            auto child = stateTree.getChildWithProperty ("id", restored.getProperty ("id"));
            if (child.isValid() && restored.hasProperty ("value"))
                child.setProperty ("value", restored.getProperty ("value"), nullptr);
        }
    }
} // namespace

PluginState::PluginState (juce::AudioProcessorValueTreeState& params, StateParts stateParts)
    : parameters (params), parts (std::move (stateParts))
{
    parameters.state.addListener (this);
    watchedEffects = parts.getEffects();
    watchedPath = parts.getPath();
    watchedEffects.addListener (this);
    watchedPath.addListener (this);
    for (auto* batch : { parts.effectEdits, parts.pathEdits })
        if (batch != nullptr)
            batch->addClient (this);
    takeSnapshot();
}

PluginState::~PluginState()
{
    // First, while everything a restore being applied reaches is still there;
    // an application on a rendering thread is waited for.
    messageThread.stop();
    const std::lock_guard<std::recursive_mutex> applyLock (applyMutex);
    // Restores that will not be applied are no longer pending.
    if (parts.pendingWork != nullptr)
        for (std::size_t i = 0; i < pendingBlocks.size(); ++i)
            parts.pendingWork->end();
    for (auto* batch : { parts.effectEdits, parts.pathEdits })
        if (batch != nullptr)
            batch->removeClient (this);
    parameters.state.removeListener (this);
    watchedEffects.removeListener (this);
    watchedPath.removeListener (this);
}

juce::Point<int> PluginState::clampEditorSize (juce::Point<int> size)
{
    return { juce::jlimit (minWidth, maxWidth, size.x), juce::jlimit (minHeight, maxHeight, size.y) };
}

juce::ValueTree PluginState::fillConfig (juce::ValueTree root, const juce::ValueTree& effects, const juce::ValueTree& path)
{
    auto config = root.getChildWithName (StateIDs::config);
    if (! config.isValid())
    {
        config = juce::ValueTree (StateIDs::config);
        root.appendChild (config, nullptr);
    }

    for (int i = config.getNumChildren(); --i >= 0;)
        config.removeChild (i, nullptr);

    if (effects.isValid())
        config.appendChild (effects.createCopy(), nullptr);
    if (path.isValid())
        config.appendChild (path.createCopy(), nullptr);
    return config;
}

void PluginState::save (juce::MemoryBlock& destination)
{
    const auto document = makeDocument();
    destination.reset();
    if (auto xml = document.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

juce::ValueTree PluginState::makeDocument()
{
    // The message thread reads the live trees, which an application on a
    // rendering thread may be editing: it waits for that, and applies what is
    // still pending itself. Other threads read the snapshot.
    const bool live = onMessageThread();
    std::unique_lock<std::recursive_mutex> applyLock (applyMutex, std::defer_lock);
    if (live)
    {
        applyLock.lock();
        applyHandedOverRestores();
    }

    for (;;)
    {
        const auto changesBefore = valueChanges.load();
        Snapshot copy;
        std::vector<juce::MemoryBlock> pending;
        std::vector<TakingValues> taking;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (! live)
                copy = snapshot;
            pending = pendingBlocks;
            taking = takingValues;
        }
        // copyState first writes parameter changes the tree has not caught up with.
        auto document = live ? parameters.copyState() : copy.parameters.createCopy();
        auto effects = live ? parts.getEffects() : copy.effects;
        auto path = live ? parts.getPath() : copy.path;
        auto size = parts.getEditorSize();

        // Restores not yet applied (handed over after the application above,
        // or being applied): the document they will leave behind.
        for (const auto& block : pending)
        {
            auto restored = readStateDocument (block.getData(), (int) block.getSize(), parameters);
            if (! restored.tree.isValid())
            {
                size = readEditorSize (document, size);
                continue;
            }

            document = restored.tree;
            const auto config = document.getChildWithName (StateIDs::config);
            if (hasExactType (restored) && config.isValid())
            {
                if (auto e = config.getChildWithName (StateIDs::effects); e.isValid())
                    effects = e.createCopy();
                if (auto p = config.getChildWithName (StateIDs::path); p.isValid())
                    path = p.createCopy();
            }
            size = readEditorSize (document, size);
        }

        // The parameters took every restore's values at once and may have
        // been edited since: their live values are the truth, but for those
        // of a restore setting them right now.
        writeParameterValues (document, parameters);
        for (const auto& restore : taking)
            writeRestoredValues (document, restore.tree);

        // A restore began or ended setting the parameters while they were read.
        if (valueChanges.load() != changesBefore)
            continue;
        auto config = fillConfig (document, effects, path);
        setEditorSizeProperties (config, size);
        return document;
    }
}

void PluginState::restore (const void* data, int sizeInBytes)
{
    handOver (data, sizeInBytes);
    if (onMessageThread())
        applyPendingRestores();
    else
        messageThread.triggerUpdate();
}

void PluginState::handOver (const void* data, int sizeInBytes)
{
    const auto restored = readStateDocument (data, sizeInBytes, parameters);

    // Counted before it can be applied, so that its end never comes first.
    if (parts.pendingWork != nullptr)
        parts.pendingWork->begin();
    std::uint64_t serial = 0;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        pendingBlocks.emplace_back (data != nullptr && sizeInBytes > 0 ? data : nullptr,
                                    data != nullptr && sizeInBytes > 0 ? (size_t) sizeInBytes : 0);
        if (restored.tree.isValid())
            takingValues.push_back ({ serial = ++takingSerials, restored.tree });
        ++valueChanges;
    }
    if (serial == 0)
        return;

    // The host reads the parameters back as soon as the restore returns.
    {
        const std::lock_guard<std::mutex> values (valuesMutex);
        takeValues (parameters, restored.tree);
    }
    const std::lock_guard<std::mutex> lock (mutex);
    takingValues.erase (std::find_if (takingValues.begin(), takingValues.end(),
                                      [serial] (const auto& taking) { return taking.serial == serial; }));
    ++valueChanges;
}

void PluginState::applyPendingRestores()
{
    const std::lock_guard<std::recursive_mutex> applyLock (applyMutex);
    if (viewsOpen > 0 && ! onMessageThread())
        return;
    applyHandedOverRestores();
}

void PluginState::setViewOpen (bool open)
{
    const std::lock_guard<std::recursive_mutex> applyLock (applyMutex);
    // A view opens on what is restored, so no other thread applies under it.
    if (open)
        applyHandedOverRestores();
    viewsOpen += open ? 1 : -1;
}

void PluginState::applyRestore (const void* data, int sizeInBytes)
{
    if (auto restored = readStateDocument (data, sizeInBytes, parameters); restored.tree.isValid())
    {
        takeOver (restored.tree);
        if (hasExactType (restored))
            applyConfig (parameters.state);
        else
            tsy::Logger::logFault ("Loading state with false type: " + restored.storedType);
    }

    // Also after unusable bytes the size is taken again from the parameter
    // state; an open editor follows it on the message thread.
    parts.setEditorSize (readEditorSize (parameters.state, parts.getEditorSize()));
    if (! onMessageThread())
    {
        editorSizeToFollow = true;
        messageThread.triggerUpdate();
    }
}

void PluginState::takeOver (const juce::ValueTree& restored)
{
    auto live = parameters.state;
    takingOver = true;
    withoutFollowingTheTree (parameters, [&] {
        live.copyPropertiesFrom (restored, nullptr);
        for (int i = live.getNumChildren(); --i >= 0;)
            if (! live.getChild (i).hasType ("PARAM"))
                live.removeChild (i, nullptr);
        for (const auto& child : restored)
            if (! child.hasType ("PARAM"))
                live.appendChild (child.createCopy(), nullptr);
        setStoredValuesExactly (parameters, restored);
    });
    takingOver = false;
    // A restore starts a fresh undo history.
    if (parameters.undoManager != nullptr)
        parameters.undoManager->clearUndoHistory();
    takeSnapshotOf (live);
}

juce::Point<int> PluginState::readEditorSize (const juce::ValueTree& stateTree, juce::Point<int> size)
{
    const auto config = stateTree.getChildWithName (StateIDs::config);
    if (config.hasProperty (StateIDs::lastWidth))
        size.x = (int) config.getProperty (StateIDs::lastWidth);
    if (config.hasProperty (StateIDs::lastHeight))
        size.y = (int) config.getProperty (StateIDs::lastHeight);
    return clampEditorSize (size);
}

void PluginState::applyConfig (const juce::ValueTree& stateTree)
{
    if (stateTree.getType().toString() != StateIDs::params)
    {
        tsy::Logger::logFault ("Loading state with false type: " + stateTree.getType().toString());
        return;
    }

    const auto config = stateTree.getChildWithName (StateIDs::config);
    if (! config.isValid())
        return;

    // The live trees take copies of the restored ones, so later edits never
    // write into the parameter state tree. A restore starts a fresh undo
    // history (the parameter state has just cleared it), so these loads are
    // not undoable.
    if (const auto effects = config.getChildWithName (StateIDs::effects); effects.isValid())
        parts.loadEffects (effects, nullptr);

    if (const auto path = config.getChildWithName (StateIDs::path); path.isValid())
        parts.loadPath (path, nullptr);
}

void PluginState::takeSnapshot()
{
    snapshotCopies += 3;
    Snapshot fresh { parameters.state.createCopy(), watchedEffects.createCopy(), watchedPath.createCopy() };
    const std::lock_guard<std::mutex> lock (mutex);
    std::swap (snapshot, fresh);
}

void PluginState::takeSnapshotOf (const juce::ValueTree& changed)
{
    const auto within = [&changed] (const juce::ValueTree& root) { return changed == root || changed.isAChildOf (root); };

    // Copies only the tree that changed; edits of the path come often while a point is dragged.
    juce::ValueTree copy;
    juce::ValueTree Snapshot::*part = nullptr;
    if (within (watchedPath))
        copy = watchedPath.createCopy(), part = &Snapshot::path;
    else if (within (watchedEffects))
        copy = watchedEffects.createCopy(), part = &Snapshot::effects;
    else if (within (parameters.state))
        copy = parameters.state.createCopy(), part = &Snapshot::parameters;
    else
        return takeSnapshot();

    ++snapshotCopies;
    const std::lock_guard<std::mutex> lock (mutex);
    std::swap (snapshot.*part, copy);
}

void PluginState::partChanged (const juce::ValueTree& changed)
{
    // A take-over copies the parameter tree once, when it is done.
    if (takingOver && (changed == parameters.state || changed.isAChildOf (parameters.state)))
        return;
    // A load, its undo and its redo edit a part child by child: the part is
    // copied once, when the batch of those edits ends.
    const auto heldBack = [&changed] (const juce::ValueTree& part, const tsy::EditBatch* batch, bool& stale)
    {
        if (batch == nullptr || ! batch->isOpen() || ! (changed == part || changed.isAChildOf (part)))
            return false;
        stale = true;
        return true;
    };
    if (heldBack (watchedEffects, parts.effectEdits, effectsStale) || heldBack (watchedPath, parts.pathEdits, pathStale))
        return;
    takeSnapshotOf (changed);
}

void PluginState::editBatchEnded()
{
    if (std::exchange (effectsStale, false))
        takeSnapshotOf (watchedEffects);
    if (std::exchange (pathStale, false))
        takeSnapshotOf (watchedPath);
}

void PluginState::applyHandedOverRestores()
{
    // Once per thread: a listener that saves during an application finds the
    // restore still pending, and the save holds it all the same.
    if (applying)
        return;
    const juce::ScopedValueSetter<bool> inApplication (applying, true);
    for (;;)
    {
        juce::MemoryBlock block;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (pendingBlocks.empty())
                break;
            block = pendingBlocks.front();
        }

        applyRestore (block.getData(), (int) block.getSize());

        // Dropped only once applied, so that a save in between finds it. The
        // reverbs it made count as pending work of their own by now.
        {
            const std::lock_guard<std::mutex> lock (mutex);
            pendingBlocks.erase (pendingBlocks.begin());
        }
        if (parts.pendingWork != nullptr)
            parts.pendingWork->end();
    }
    followEditorSize();
}

void PluginState::followEditorSize()
{
    if (onMessageThread() && editorSizeToFollow.exchange (false))
        parts.setEditorSize (parts.getEditorSize());
}

void PluginState::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Parameter values are read from the parameters themselves when saving.
    if (property.toString() == "value" && tree.hasType ("PARAM"))
        return;
    partChanged (tree);
}
} // namespace trv
