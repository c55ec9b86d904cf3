/*
 * Combines an icon toggle and a text label so that both behave as one control. A mouse release on
 * the label is turned into a click of the icon button, so toggling and the owner's action run
 * along a single path. The layout chosen at construction decides in resized() where the icon goes.
 */
#include "editor/PanelButton.h"

#include <cmath>

#include "services/Config.h"
#include "toolkit/PellamLook.h"
#include "toolkit/ResourceCache.h"

namespace trv::gui
{
namespace
{
    constexpr int iconWidth = 30;
}

PanelButton::PanelButton (const tsy::Attribute& row, juce::Colour normalColour, juce::Colour hoverColour,
                          juce::Justification layoutToUse, std::function<void()> onClickToUse)
    : label ({}, {}), layout (layoutToUse), onClick (std::move (onClickToUse))
{
    tsy::applyConfigToComponent (*this, row);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    ResourceCache::setupIconButton (button, row, normalColour, hoverColour, {});
    // The click is posted by JUCE, so the panel button may be gone when it arrives.
    button->onClick = [safeThis = juce::Component::SafePointer<PanelButton> (this)] {
        if (safeThis != nullptr && safeThis->onClick)
            safeThis->onClick();
    };
    button->setEdgeIndent (0);
    button->setClickingTogglesState (true);
    // Starts switched on; without a notification the owner's action does not run during
    // construction.
    button->setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (*button);

    tsy::applyConfigToComponent (label, row);
    label.setColour (juce::Label::textColourId, normalColour);
    label.setText (juce::String::fromUTF8 (row.label), juce::dontSendNotification);
    label.setJustificationType (layout);
    // Stored as a signed int because a juce::var has no unsigned 32-bit type; the ARGB bits are
    // kept, so opaque white becomes -1.
    label.getProperties().set ("hover_colour", static_cast<int> (hoverColour.getARGB()));

    if (auto* look = dynamic_cast<tsy::gui::PellamLook*> (&getLookAndFeel()))
    {
        const auto font = look->getLookFont (20.0f, {}, 0.04f);
        if (label.getFont() != font)
            label.setFont (font);
    }

    // Routes the label's mouse events to this component's mouseUp().
    label.addMouseListener (this, true);
    addAndMakeVisible (label);
}

PanelButton::~PanelButton()
{
    label.removeMouseListener (this);
}

void PanelButton::mouseUp (const juce::MouseEvent& e)
{
    // Releases on the component's own empty area arrive here too and are ignored.
    if (e.eventComponent == &label)
        button->triggerClick();
}

void PanelButton::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    int iw = std::min (w, iconWidth);

    // The comparison is exact: centredLeft is not left and would take the centred branch.
    if (layout == juce::Justification (juce::Justification::left))
    {
        button->setBounds (0, 0, iw, h);
        label.setBounds (iw, 0, w - iw, h);
    }
    else if (layout == juce::Justification (juce::Justification::right))
    {
        label.setBounds (0, 0, w - iw, h);
        button->setBounds (w - iw, 0, iw, h);
    }
    else
    {
        const auto textWidth = juce::GlyphArrangement::getStringWidth (label.getFont(), label.getText());
        const int groupWidth = static_cast<int> (std::ceil (textWidth)) + sizes.margin + iconWidth;
        // Text, margin and icon are centred together, with the icon on the right. For a width of
        // 200, text of 60.4 px and a margin of 8, the group is 61 + 8 + 30 = 99 wide and starts at
        // 50; the icon starts at 119.
        const int x0 = (w - groupWidth) / 2;
        iw = std::min (groupWidth, iconWidth);
        label.setBounds (x0, 0, groupWidth - iw, h);
        button->setBounds (x0 + groupWidth - iw, 0, iw, h);
    }
}
} // namespace trv::gui
