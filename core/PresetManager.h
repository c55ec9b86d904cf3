#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "core/PluginState.h"
#include "services/PresetManager.h"

namespace trv
{
// The product's presets: the parameters through the shared preset library,
// plus the effect chain and the path, each part chosen by an include flag.
// The engine owns it and hands it the ways to its effect renderer and path
// scene. Message thread only. Every change of the library, of the current
// preset or of its modified mark is announced as a change message.
class PresetManager : public tsy::PresetManager,
                      public juce::ChangeBroadcaster,
                      private tsy::PresetManager::PresetListener
{
public:
    // Bits of the part flags of loadPresetParts.
    enum PartFlags
    {
        parametersPart = 1,
        effectsPart = 2,
        pathPart = 4
    };

    PresetManager (juce::AudioProcessorValueTreeState& parameterState, const tsy::ProductInfo& productInfo, StateParts parts);
    ~PresetManager() override;

    // Applies the parts chosen by the include flags; true for a valid preset,
    // also one that lacks a chain or a path (those parts stay as they are).
    bool applyPresetTree (juce::ValueTree preset) override;

    // Applies the chosen parts of a preset; true when it has a
    // "TRAVULON_CONFIG" child. Only the first "TRAVULON_CONFIG" is read, and
    // in it the first chain and the first path; the parameter state takes
    // the rest of the preset.
    bool loadPresetParts (const juce::ValueTree& preset, int partFlags);

    // The parameter state (or an empty "trvpreset" tree) with the included
    // chain and path under "TRAVULON_CONFIG".
    juce::ValueTree getStateForPreset() override;

    // Chosen by the editor, which calls sendChangeMessage after changing them.
    bool includeParameters = true;
    bool includeEffects = true;
    bool includePath = true;

private:
    void presetListChanged() override { sendChangeMessage(); }
    void presetStateChanged() override { sendChangeMessage(); }
    void presetLoaded() override { sendChangeMessage(); }

    StateParts parts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace trv
