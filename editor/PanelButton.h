#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "services/ConfigCatalogue.h"
#include "toolkit/BaseComponent.h"

namespace trv::gui
{
// A labelled icon toggle built from one catalogue row: clicking the icon or
// its text runs the owner's action. The icon sits left of the text, right of
// it, or the two are centred as a group.
class PanelButton : public tsy::BaseComponent
{
public:
    PanelButton (const tsy::Attribute& row, juce::Colour normalColour, juce::Colour hoverColour,
                 juce::Justification layout, std::function<void()> onClick);
    ~PanelButton() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;

    std::unique_ptr<juce::DrawableButton> button;
    juce::Label label;
    juce::Justification layout;
    std::function<void()> onClick;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelButton)
};
} // namespace trv::gui
