#pragma once

#include "core/AudioEngine.h"
#include "editor/EffectRow.h"
#include "editor/ModGuiProps.h"
#include "toolkit/BaseComponent.h"

#include <memory>
#include <vector>

namespace trv::gui
{
// The right side panel: the engine's effect chain as a stack of rows, each
// optionally followed by its open mapping editor. It follows the chain tree
// and rebuilds its rows whenever the chain's children change.
class EffectsPanel : public tsy::BaseComponent, private juce::ValueTree::Listener
{
public:
    static constexpr int rowHeight = 44;
    static constexpr int editorHeight = 226;
    static constexpr int scrollBarThickness = 9;

    explicit EffectsPanel (trv::AudioEngine& engine);
    ~EffectsPanel() override;

    void updateEffects();
    void layoutEffects();

    void paint (juce::Graphics& g) override;
    void resized() override;

    trv::AudioEngine& engine;
    juce::ValueTree chainTree;
    tsy::ModGuiProps guiProps;
    std::vector<std::unique_ptr<trv::ModComponent>> rows;
    juce::Component rowContainer;
    juce::Viewport viewport;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    JUCE_DECLARE_NON_COPYABLE (EffectsPanel)
};
} // namespace trv::gui
