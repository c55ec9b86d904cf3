#pragma once

#include "toolkit/PellamLook.h"
#include "toolkit/ProductFonts.h"

namespace trv::gui
{
// The product's look-and-feel, installed as JUCE's default: the designer look
// with the embedded typefaces, fixed 16-point text for buttons, combo boxes,
// menus and alerts, a flat combo box without an arrow, and an icon for the
// window's resize corner.
class Look : public tsy::gui::PellamLook
{
public:
    Look() = default;
    ~Look() override = default;

    tsy::Fonts& getFonts() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowFont() override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    trv::gui::Fonts fonts;

private:
    juce::Font productFont (float height, const juce::String& style);
};

// Set on single drawable buttons: a flat rounded fill in the button's own
// background colour, slightly brighter under the mouse, with no outline.
struct FlatButtonLnF : public Look
{
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
} // namespace trv::gui
