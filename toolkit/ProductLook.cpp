/*
 * Overrides look-and-feel hooks so that the product's text, combo boxes, resize corner and flat
 * buttons get its own fonts and shapes. The font hooks go through productFont, which passes height
 * and style to getDefaultFont, while getFonts supplies the provider member. The combo box and the
 * resize corner take their colours from the palette; the flat button uses the background colour it
 * is given.
 */
#include "toolkit/ProductLook.h"

#include "toolkit/ResourceCache.h"

namespace trv::gui
{
tsy::Fonts& Look::getFonts()
{
    return fonts;
}

juce::Font Look::productFont (float height, const juce::String& style)
{
    return juce::Font (getDefaultFont (height, style));
}

juce::Font Look::getTextButtonFont (juce::TextButton&, int)
{
    return productFont (16.0f, {});
}

juce::Font Look::getAlertWindowTitleFont()
{
    return productFont (21.0f, "Bold");
}

juce::Font Look::getAlertWindowFont()
{
    return productFont (16.0f, {});
}

juce::Font Look::getPopupMenuFont()
{
    return productFont (16.0f, {});
}

// The pressed flag and the arrow button's rectangle are ignored, so the box looks the same whether
// its menu is open or closed.
void Look::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (palette.get (tsy::ColourPalette::nearBlack));
    g.fillRoundedRectangle (area, 10.0f);
    g.setColour (palette.get (tsy::ColourPalette::separator));
    g.drawRoundedRectangle (area, 10.0f, 1.0f);
}

juce::Font Look::getComboBoxFont (juce::ComboBox&)
{
    return productFont (16.0f, {});
}

void Look::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The flat box draws no arrow, so its text may use the whole width
    // between equal margins.
    label.setBounds (5, 1, box.getWidth() - 10, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

// The icon keeps 10 pixels clear on each side: a 32 by 32 corner leaves it 12 by 12. Below 20
// pixels the size is held at zero instead of turning negative.
void Look::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool)
{
    auto colour = palette.get (tsy::ColourPalette::resizerOutline);
    if (isMouseOver)
        colour = colour.brighter (0.2f);

    // Without its icon the corner stays empty rather than falling back to another drawing.
    if (auto* icon = ResourceCache::getInstance()->getDrawable ("cc_resizer_svg", colour))
        icon->drawWithin (g, { 10.0f, 10.0f, (float) juce::jmax (w - 20, 0), (float) juce::jmax (h - 20, 0) },
                          juce::RectanglePlacement::centred, 1.0f);
}

void FlatButtonLnF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                          bool, bool)
{
    // The two state flags are ignored: the mouse position is asked of the button itself, and
    // pressing does not change the fill. Disabling halves the alpha before the brightening, so a
    // disabled button still reacts to the mouse.
    const auto sizes = getSizes();
    auto colour = tsy::gui::scaleAlpha (backgroundColour, button.isEnabled() ? 1.0f : 0.5f);
    if (button.isMouseOver (false))
        colour = colour.brighter (sizes.highlightAmount);

    g.setColour (colour);
    tsy::gui::fillConnectedRoundedRectangle (g, button, tsy::gui::buttonArea (button), sizes.cornerSize);
}
} // namespace trv::gui
