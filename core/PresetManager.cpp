#include "core/PresetManager.h"

namespace trv
{
namespace
{
    // The preset as the parameter state takes it: without its chain and path
    // sections, which the loaders below read. The copy of them that the
    // parameter state would keep is never read, every save writes it anew,
    // and merging a long path into it point by point is costly.
    juce::ValueTree withoutPresetConfig (const juce::ValueTree& preset)
    {
        juce::ValueTree rest (preset.getType());
        rest.copyPropertiesFrom (preset, nullptr);
        for (const auto& child : preset)
            if (! child.hasType (StateIDs::config))
                rest.appendChild (child.createCopy(), nullptr);
        return rest;
    }
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterState, const tsy::ProductInfo& productInfo,
                              StateParts stateParts)
    : tsy::PresetManager (parameterState, productInfo, "trvpreset"), parts (std::move (stateParts))
{
    addListener (this);
}

PresetManager::~PresetManager()
{
    removeListener (this);
}

bool PresetManager::applyPresetTree (juce::ValueTree preset)
{
    // A preset without a chain or a path (parameters only) is still a preset
    // that loads: the parts it lacks stay as they are.
    const bool valid = isPresetValid (preset);
    loadPresetParts (preset, (includeParameters ? parametersPart : 0) + (includeEffects ? effectsPart : 0)
                                 + (includePath ? pathPart : 0));
    return valid;
}

bool PresetManager::loadPresetParts (const juce::ValueTree& preset, int partFlags)
{
    if ((partFlags & parametersPart) != 0)
        tsy::PresetManager::applyPresetTree (preset.isValid() ? withoutPresetConfig (preset) : preset);

    const auto config = preset.getChildWithName (StateIDs::config);
    if (! config.isValid())
        return false;

    // Each part loads in place, as one undoable step of its own.
    auto* undoManager = parts.undoManager;
    if (const auto effects = config.getChildWithName (StateIDs::effects); (partFlags & effectsPart) != 0 && effects.isValid())
    {
        if (undoManager != nullptr)
            undoManager->beginNewTransaction ("Loading effect chain");
        parts.loadEffects (effects, undoManager);
    }

    if (const auto path = config.getChildWithName (StateIDs::path); (partFlags & pathPart) != 0 && path.isValid())
    {
        if (undoManager != nullptr)
            undoManager->beginNewTransaction ("Loading path");
        parts.loadPath (path, undoManager);
    }
    return true;
}

juce::ValueTree PresetManager::getStateForPreset()
{
    auto root = includeParameters ? parameterState.copyState() : juce::ValueTree ("trvpreset");
    PluginState::fillConfig (root, includeEffects ? parts.getEffects() : juce::ValueTree(),
                             includePath ? parts.getPath() : juce::ValueTree());
    return root;
}
} // namespace trv
