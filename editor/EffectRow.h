#pragma once

#include "core/AudioEngine.h"
#include "editor/MappingEditor.h"
#include "editor/ModGuiProps.h"
#include "toolkit/BaseComponent.h"
#include "toolkit/ProductLook.h"

#include <functional>
#include <memory>

namespace tsy
{
// A plain combo box; its own type lets looks and tests tell it apart.
class ComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;
};
} // namespace tsy

namespace trv
{
// One row of the effects panel: one "Effect" child of the chain tree, with a
// drag surface (reorder, delete), Ctrl+click bypass, a modulator choice and a
// button that opens the effect's mapping editor below the row.
class ModComponent : public tsy::BaseComponent
{
public:
    // Keeps a dragged row at x = 0.
    class ModCompConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>&, const juce::Rectangle<int>&,
                          bool, bool, bool, bool) override
        {
            bounds.setX (0);
        }
    };

    ModComponent (AudioEngine& engine, juce::ValueTree effectTree, const tsy::ModGuiProps& guiProps);
    ~ModComponent() override;

    void setMaximized (bool shouldBeMaximized);
    void toggleMaximized();
    bool isMaximized() const noexcept { return maximizeComponent != nullptr; }

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void (ModComponent&, const juce::MouseEvent&)> onDrop;
    std::function<void (ModComponent&, const juce::MouseEvent&)> onDrag;
    AudioEngine& engine;
    juce::ValueTree effectTree;
    tsy::ModGuiProps guiProps;
    std::unique_ptr<ModulatedEffect> model;
    gui::FlatButtonLnF buttonLook;
    juce::DrawableButton maximizeButton;
    tsy::ComboBox modulatorBox;
    juce::Rectangle<int> nameArea;
    std::unique_ptr<juce::Drawable> dragHandle;
    bool dragging = false;
    juce::ComponentDragger dragger;
    ModCompConstrainer constrainer;
    std::unique_ptr<gui::ModMaximizeComponent> maximizeComponent;
    juce::String displayName;

private:
    JUCE_DECLARE_NON_COPYABLE (ModComponent)
};
} // namespace trv
