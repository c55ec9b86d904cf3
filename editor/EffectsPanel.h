#pragma once

#include "core/AudioEngine.h"
#include "editor/EffectRow.h"
#include "editor/ModGuiProps.h"
#include "toolkit/BaseComponent.h"

#include <memory>
#include <vector>

namespace trv::gui
{
// A rounded bar with a text and an optional icon: the drop target that
// deletes a dragged effect.
class DeleteBar : public tsy::BaseComponent
{
public:
    void setHovered (bool shouldBeHovered);

    void mouseEnter (const juce::MouseEvent&) override { setHovered (true); }
    void mouseExit (const juce::MouseEvent&) override { setHovered (false); }
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onClick;
    std::unique_ptr<juce::Drawable> icon;
    juce::Colour colour { 0x00000000 };
    juce::String text;
    juce::Justification justification { juce::Justification::centred };
    bool hovered = false;
};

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
    void handleEffectDrag (trv::ModComponent& row, const juce::MouseEvent& e);
    void handleEffectDrop (trv::ModComponent& row, const juce::MouseEvent& e);

    void paint (juce::Graphics& g) override;
    void resized() override;

    trv::AudioEngine& engine;
    juce::ValueTree chainTree;
    tsy::ModGuiProps guiProps;
    std::vector<std::unique_ptr<trv::ModComponent>> rows;
    DeleteBar deleteBar;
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
