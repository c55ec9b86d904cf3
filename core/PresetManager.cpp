#include "core/PresetManager.h"

namespace trv
{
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
    return loadPresetParts (preset, (includeParameters ? parametersPart : 0) + (includeEffects ? effectsPart : 0)
                                        + (includePath ? pathPart : 0));
}

bool PresetManager::loadPresetParts (const juce::ValueTree& preset, int partFlags)
{
    if ((partFlags & parametersPart) != 0)
        tsy::PresetManager::applyPresetTree (preset);

    const auto config = preset.getChildWithName (StateIDs::config);
    if (! config.isValid())
        return false;

    auto* undoManager = parts.undoManager;
    if (const auto effects = config.getChildWithName (StateIDs::effects); (partFlags & effectsPart) != 0 && effects.isValid())
    {
        if (undoManager != nullptr)
            undoManager->beginNewTransaction ("Loading effect chain");
        parts.loadEffects (effects.createCopy());
    }

    if (const auto path = config.getChildWithName (StateIDs::path); (partFlags & pathPart) != 0 && path.isValid())
    {
        if (undoManager != nullptr)
            undoManager->beginNewTransaction ("Loading path");
        parts.loadPath (path.createCopy());
    }

    if (onPartsLoaded != nullptr && (partFlags & (effectsPart | pathPart)) != 0)
        onPartsLoaded();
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
