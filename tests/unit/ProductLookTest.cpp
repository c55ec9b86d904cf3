/*
 * Paints the look's widgets into cleared off-screen images, with no window, and checks single
 * pixels, fonts and text bounds. Every test builds its own look object, so the tests share no
 * state and run in any order. An alpha of 0 in a result means that the look painted nothing at
 * that pixel.
 */
#include <gtest/gtest.h>

#include "toolkit/ColourPalette.h"
#include "toolkit/ProductLook.h"

namespace
{
// Passes both the highlighted and the pressed flag as true. Tests that expect the plain colour
// therefore also require that hovering and pressing leave it unchanged.
juce::Image paintFlat (trv::gui::FlatButtonLnF& look, juce::Button& button, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    look.drawButtonBackground (g, button, colour, true, true);
    return image;
}
} // namespace

TEST (ProductLook, TextOfButtonsBoxesMenusAndAlertsUsesTheEmbeddedFaces)
{
    trv::gui::Look look;
    juce::TextButton button;
    juce::ComboBox box;

    EXPECT_NE (dynamic_cast<trv::gui::Fonts*> (&look.getFonts()), nullptr);
    const trv::gui::Fonts product;
    // Compares with a font from a separately built Fonts object, so a face swapped in the font set
    // needs no edit here, while a look that falls back to another face fails.
    auto expectProductFont = [&] (const juce::Font& font, float height, const juce::String& style) {
        const auto expected = product.getFont (0, height, style);
        EXPECT_FLOAT_EQ (font.getHeight(), height);
        EXPECT_EQ (font.getTypefaceName(), expected.getTypefaceName());
        EXPECT_EQ (font.getTypefaceStyle(), expected.getTypefaceStyle());
    };
    // The button height passed is 40 but the expected font height is 16: the text must not grow
    // with the button.
    for (const auto& font : { look.getTextButtonFont (button, 40), look.getComboBoxFont (box), look.getPopupMenuFont(),
                              look.getAlertWindowFont() })
        expectProductFont (font, 16.0f, {});
    expectProductFont (look.getAlertWindowTitleFont(), 21.0f, "Bold");

    // The metrics stay the designer look's.
    EXPECT_EQ (look.getSizes().cornerSize, 5.0f);
}

TEST (ProductLook, ComboBoxIsAFlatRoundedBoxWithItsTextInset)
{
    trv::gui::Look look;
    juce::ComboBox box;
    box.setSize (120, 24);
    juce::Label label;
    look.positionComboBoxText (box, label);
    // The inset is 5 pixels at the sides and 1 at top and bottom: 5 + 110 + 5 = 120 and 1 + 22 + 1
    // = 24.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (5, 1, 110, 22)) << "no arrow: the text spans the box";
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 16.0f);

    juce::Image image (juce::Image::ARGB, 120, 24, true);
    juce::Graphics g (image);
    look.drawComboBox (g, 120, 24, false, 90, 0, 30, 24, box);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    // The button area passed above starts at x = 90 and is 30 wide, so (105, 12) is its centre,
    // where an arrow would cover the fill.
    EXPECT_EQ (image.getPixelAt (105, 12), look.palette.get (1)) << "no arrow in the button area";
    EXPECT_GT (image.getPixelAt (60, 0).getBrightness(), image.getPixelAt (60, 12).getBrightness()) << "outline";
}

TEST (ProductLook, FlatButtonFillsInItsOwnColourWithSquareConnectedCornersAndHalfAlphaWhenDisabled)
{
    trv::gui::FlatButtonLnF look;
    juce::DrawableButton button ("b", juce::DrawableButton::ImageOnButtonBackground);
    button.setSize (40, 20);
    const auto blue = juce::Colours::blue;

    auto image = paintFlat (look, button, blue);
    EXPECT_EQ (image.getPixelAt (20, 10), blue);
    // Row 19 is the last of 20. An alpha of 128 is half of 255, so the fill covers half of that
    // row, and an outline on top would raise it.
    EXPECT_EQ (image.getPixelAt (20, 19).getAlpha(), 128) << "half-covered bottom row: no outline";
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);

    // Joining the left side squares both left corners, while the right ones, at the mirrored
    // pixels x = 38, must stay round and unpainted.
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    image = paintFlat (look, button, blue);
    EXPECT_EQ (image.getPixelAt (1, 1), blue);
    EXPECT_EQ (image.getPixelAt (1, 18), blue);
    EXPECT_EQ (image.getPixelAt (38, 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (38, 18).getAlpha(), 0);

    button.setEnabled (false);
    // The centre pixel is fully covered by the fill, so here 128 comes from the disabled state
    // alone and not from an edge.
    EXPECT_EQ (paintFlat (look, button, blue).getPixelAt (20, 10).getAlpha(), 128);
}

TEST (ProductLook, ResizeCornerDrawsItsIconInTheMiddleAndNothingWhenTooSmall)
{
    trv::gui::Look look;
    auto paint = [&] (int size) {
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        look.drawCornerResizer (g, size, size, false, false);
        return image;
    };
    // Returns the smallest rectangle around all pixels with any alpha, or an empty one for a blank
    // image.
    auto drawnArea = [] (const juce::Image& image) {
        juce::Rectangle<int> area;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                          : area.getUnion ({ x, y, 1, 1 });
        return area;
    };

    const auto area = drawnArea (paint (40));
    EXPECT_FALSE (area.isEmpty());
    // The allowed area is the middle 20 x 20 of the 40 pixel square, with 10 pixels left on each
    // side. The icon may be smaller than that but must not reach outside it.
    EXPECT_TRUE (juce::Rectangle<int> (10, 10, 20, 20).contains (area)) << area.toString();
    EXPECT_TRUE (drawnArea (paint (19)).isEmpty());
}

// The icon is drawn in black so that the cache can recolour it: the corner
// shows the palette's resizer colour, not the icon's own.
TEST (ProductLook, ResizeCornerIconTakesThePaletteColour)
{
    trv::gui::Look look;
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        look.drawCornerResizer (g, 40, 40, false, false);
    }

    // Starts fully transparent, so any painted pixel replaces it. The most opaque pixel is used
    // because colours read back from faint edge pixels are rounded coarsely.
    juce::Colour strongest;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                strongest = image.getPixelAt (x, y);

    // Comes from a fresh default palette and not from the look's own, so a look that changes this
    // entry fails too.
    const auto expected = tsy::ColourPalette().get (tsy::ColourPalette::resizerOutline);
    // Also catches a blank image, which would leave the alpha at 0.
    EXPECT_GT (strongest.getAlpha(), 200);
    EXPECT_NEAR (strongest.getRed(), expected.getRed(), 3);
    EXPECT_NEAR (strongest.getGreen(), expected.getGreen(), 3);
    EXPECT_NEAR (strongest.getBlue(), expected.getBlue(), 3);
}
