#pragma once

#include "core/AudioEngine.h"
#include "editor/EffectRow.h"
#include "editor/ModGuiProps.h"
#include "toolkit/BaseComponent.h"

#include <memory>
#include <vector>

namespace trv::gui
{
// A rounded bar with a text, an optional icon and a click action: the
// "Add Effect" bar and the drop target that deletes a dragged effect.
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

class EffectsPanel;

// One template button of the add-effect popup. Only a click without movement
// adds its template; the button's ordinary click never fires.
class DraggableButton : public juce::DrawableButton
{
public:
    using juce::DrawableButton::DrawableButton;

    void mouseUp (const juce::MouseEvent& e) override;

    std::function<void (const juce::MouseEvent&)> onAdd;
};

// The popup of effect templates that the "Add Effect" bar opens; built anew,
// with new template trees, every time it opens.
class EffectsPopup : public tsy::BaseComponent
{
public:
    explicit EffectsPopup (EffectsPanel& owner);

    void addEffectButton (const juce::String& label, const juce::String& tooltip, const char* iconName,
                          juce::ValueTree effectTemplate);

    void paint (juce::Graphics& g) override;
    void resized() override;

    EffectsPanel& panel;
    std::vector<std::unique_ptr<DraggableButton>> buttons;
    // Why entries are disabled, when some are: the chain can take no more.
    juce::String refusal;

private:
    juce::Colour buttonColour;

    JUCE_DECLARE_NON_COPYABLE (EffectsPopup)
};

// The right side panel: the engine's effect chain as a stack of rows, each
// optionally followed by its open mapping editor, between an "Add Effect" bar
// and a delete bar. It follows the chain tree and rebuilds its rows whenever
// the chain's children change.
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
    void showEffectsPopup();
    void addEffectFromTemplate (const juce::ValueTree& effectTemplate);
    void handleEffectDrag (trv::ModComponent& row, const juce::MouseEvent& e);
    void handleEffectDrop (trv::ModComponent& row, const juce::MouseEvent& e);

    void paint (juce::Graphics& g) override;
    void resized() override;
    // While the popup is open the panel also listens to every press on the
    // desktop, so a press outside the popup closes it.
    void mouseDown (const juce::MouseEvent& e) override;

    trv::AudioEngine& engine;
    juce::ValueTree chainTree;
    tsy::ModGuiProps guiProps;
    std::vector<std::unique_ptr<trv::ModComponent>> rows;
    DeleteBar addEffectBar;
    std::unique_ptr<EffectsPopup> popup;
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
