/*
 * Pins down the values behind tsy::Look: its metrics, its colour palette and the fonts it hands
 * out. The palette tests follow an entry from its default through applyPalette() to the JUCE
 * colour ids. The font tests compare two providers, tsy::Fonts with platform fonts and
 * trv::gui::Fonts with embedded faces, and then check that the look's own font methods pass on
 * height, style and kerning.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "toolkit/Look.h"
#include "toolkit/ProductFonts.h"

namespace
{
// Gives the colour expected from palette.get(). Scaling the saturation by 1 still converts the
// colour to hue, saturation and brightness and back, which can round a channel, so the raw value
// might not compare equal. The index is not range checked here.
juce::Colour entry (const tsy::ColourPalette& palette, int index)
{
    return juce::Colour (palette.argb[(size_t) index]).withMultipliedSaturation (1.0f);
}
} // namespace

TEST (Look, MetricsOfTheBaseLook)
{
    const tsy::Look look;
    // The expected values are literals, so a metric changed in the look has to be changed here as
    // well.
    const auto s = look.getSizes();
    EXPECT_EQ (s.gap, 5);
    EXPECT_EQ (s.margin, 10);
    EXPECT_EQ (s.controlHeight, 25);
    EXPECT_EQ (s.controlWidth, 50);
    EXPECT_EQ (s.separatorWidth, 2);
    EXPECT_EQ (s.spare, 100);
    EXPECT_EQ (s.sliderThickness, 25);
    EXPECT_EQ (s.outlineThickness, 1);
    EXPECT_EQ (s.scrollbarWidth, 8);
    EXPECT_FLOAT_EQ (s.textHeight, 16.0f);
    EXPECT_FLOAT_EQ (s.cornerSize, 1.0f);
    EXPECT_FLOAT_EQ (s.highlightAmount, 0.2f);
    EXPECT_EQ (look.getMetricsRectangle(), juce::Rectangle<int> (0, 0, 10, 7));
}

TEST (Look, PaletteDefaultsOfEntriesThatShareAValue)
{
    const tsy::ColourPalette palette;
    // Entries 11 and 14 are equal, as are 15 and 16, and 24 to 26. These are compared raw, without
    // the saturation step of entry().
    const std::pair<int, juce::uint32> rows[] = { { 0, 0xff040406 }, { 11, 0xffb75757 }, { 14, 0xffb75757 },
                                                  { 15, 0xff0b0c0b }, { 16, 0xff0b0c0b }, { 19, 0xffe7e7e2 },
                                                  { 24, 0xff0071c1 }, { 25, 0xff0071c1 }, { 26, 0xff0071c1 },
                                                  { 29, 0xfff9f9f7 } };
    for (const auto& [index, argb] : rows)
        EXPECT_EQ (palette.argb[(size_t) index], argb) << "entry " << index;

    EXPECT_EQ (palette.get (19), entry (palette, 19));
    // An index on either side of the range yields transparent black instead of reading outside the
    // array.
    EXPECT_EQ (palette.get (30), juce::Colours::transparentBlack);
    EXPECT_EQ (palette.get (-1), juce::Colours::transparentBlack);
}

TEST (Look, PaletteIsMappedOntoColourIds)
{
    const tsy::Look look;
    const tsy::ColourPalette p;
    // Expected colours come from a separate default palette, and the test never calls
    // applyPalette(), so the look must have mapped its palette on construction. The cast to uint8
    // selects the withAlpha overload that counts from 0 to 255; the float one takes 0 to 1.
    const std::pair<int, juce::Colour> rows[] = {
        { juce::ResizableWindow::backgroundColourId, entry (p, 15) },
        { juce::PopupMenu::backgroundColourId, entry (p, 16) },
        { juce::PopupMenu::highlightedTextColourId, entry (p, 19).darker (0.1f) },
        { juce::Label::textWhenEditingColourId, entry (p, 19).brighter (0.2f) },
        { juce::Label::outlineColourId, juce::Colour (0x00ffffff) },
        { juce::TextEditor::highlightColourId, entry (p, 14) },
        { juce::TextButton::buttonOnColourId, entry (p, 6) },
        { juce::HyperlinkButton::textColourId, entry (p, 25) },
        { juce::Slider::rotarySliderFillColourId, entry (p, 23) },
        { juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000) },
        { juce::Toolbar::buttonMouseDownBackgroundColourId, entry (p, 14).brighter (0.4f) },
        { juce::ProgressBar::foregroundColourId, entry (p, 24) },
        { 0x7934b103, entry (p, 19).darker (0.6f) },
        { 0x7934b107, entry (p, 1).withAlpha ((juce::uint8) 0x80) },
        { 0x1034734, entry (p, 10) },
        { 0x1034735, juce::Colour (0xffffff00) },
        { 0x38ae294, entry (p, 4) },
    };
    for (const auto& [id, colour] : rows)
    {
        // findColour() returns a fallback colour for an id nobody set, so the id is first checked
        // to be specified.
        EXPECT_TRUE (look.isColourSpecified (id)) << std::hex << id;
        EXPECT_EQ (look.findColour (id), colour) << std::hex << id;
    }
}

TEST (Look, EntriesWithEqualDefaultsStayIndependent)
{
    tsy::Look look;
    // Changes one entry of each equal pair: 11 but not 14, 15 but not 16. A colour id mapped to
    // the wrong partner would pass the default test above and fail here.
    look.palette.argb[11] = 0xff102030;
    look.palette.argb[15] = 0xff405060;
    // Writing to the array does not touch the colours JUCE has stored for its ids; this call
    // carries them over.
    look.applyPalette();

    const tsy::ColourPalette defaults;
    EXPECT_EQ (look.findColour (juce::TextEditor::highlightColourId), entry (defaults, 14));
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), entry (defaults, 16));
    // The one id here that uses a changed entry, which shows that the new palette was applied.
    EXPECT_EQ (look.findColour (juce::ResizableWindow::backgroundColourId), entry (look.palette, 15));
}

TEST (Fonts, BaseProviderUsesPlatformFonts)
{
    const tsy::Fonts fonts;
    const auto sans = juce::Font::getDefaultSansSerifFontName();

    const auto courier = fonts.getFont (2, 10.0f, "Bold");
    EXPECT_EQ (courier.getTypefaceName(), "Courier");
    EXPECT_EQ (courier.getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (courier.getHeight(), 10.0f);

    // Height 0 and an empty style stand for the defaults, 14 and "Regular".
    const auto plain = fonts.getFont (0, 0.0f, {});
    EXPECT_EQ (plain.getTypefaceName(), sans);
    EXPECT_EQ (plain.getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (plain.getHeight(), 14.0f);

    // An unknown type still keeps the requested style and height, unlike in the product's provider
    // below.
    EXPECT_EQ (fonts.getFont (7, 20.0f, "Italic").getTypefaceStyle(), "Italic");
    EXPECT_FLOAT_EQ (fonts.getFont (7, 20.0f, "Italic").getHeight(), 20.0f);
}

TEST (Fonts, ProductProviderChoosesTheEmbeddedFaceByStyle)
{
    struct Row
    {
        int type;
        const char* style;
        const char* resource;
    };
    // Matching ignores case and looks for words inside the style: "SemiBold Italic" counts as bold
    // italic and "ExtraLight" as light. Bold wins over light when both occur. Types 1 and 3 have
    // one face whatever the style, and type 2 ignores italic, so "Italic" gives its regular face.
    const Row rows[] = {
        { 0, "", "DMSansRegular_ttf" },
        { 0, "SemiBold Italic", "DMSansBoldItalic_ttf" },
        { 0, "BOLD", "DMSansBold_ttf" },
        { 0, "ExtraLight", "DMSansLight_ttf" },
        { 0, "light italic", "DMSansLightItalic_ttf" },
        { 0, "Italic", "DMSansItalic_ttf" },
        { 0, "Bold Light", "DMSansBold_ttf" },
        { 1, "Bold", "DMSansRegular_ttf" },
        { 2, "Italic", "RobotoMonoRegular_ttf" },
        { 2, "bold italic", "RobotoMonoBold_ttf" },
        { 2, "Light", "RobotoMonoLight_ttf" },
        { 3, "Light", "DMSansMedium_ttf" },
    };
    for (const auto& row : rows)
        EXPECT_STREQ (trv::gui::Fonts::getResourceName (row.type, row.style), row.resource)
            << row.type << " " << row.style;

    // Types outside 0 to 3 have no resource, and the name is null.
    EXPECT_EQ (trv::gui::Fonts::getResourceName (7, "Bold"), nullptr);
    EXPECT_EQ (trv::gui::Fonts::getResourceName (-1, {}), nullptr);
}

TEST (Fonts, ProductProviderServesTheFaceAndOnlyAPositiveHeight)
{
    const trv::gui::Fonts fonts;

    // A face whose file is not embedded falls back to the platform's sans-serif.
    const auto expectFace = [] (const juce::Font& font, const char* resource) {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resource, size);
        if (data == nullptr)
        {
            EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName()) << resource;
            return;
        }
        // Loading the same bytes again yields the family and style names to compare with, so none
        // are written into the test.
        const auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        EXPECT_EQ (font.getTypefaceName(), typeface->getName()) << resource;
        EXPECT_EQ (font.getTypefaceStyle(), typeface->getStyle()) << resource;
    };

    const auto regular = fonts.getFont (0, 0.0f, {});
    expectFace (regular, "DMSansRegular_ttf");
    EXPECT_FLOAT_EQ (regular.getHeight(), juce::FontOptions().getHeight());

    // The style picks the regular face, as type 2 has no italic, while the height of 12 is kept.
    const auto mono = fonts.getFont (2, 12.0f, "Italic");
    expectFace (mono, "RobotoMonoRegular_ttf");
    EXPECT_FLOAT_EQ (mono.getHeight(), 12.0f);

    expectFace (fonts.getFont (1, 9.0f, {}), "DMSansRegular_ttf");
    expectFace (fonts.getFont (3, 9.0f, {}), "DMSansMedium_ttf");

    // For an unknown type this provider drops the requested style and height: "Bold" at 20 becomes
    // "Regular" at 14.
    const auto other = fonts.getFont (7, 20.0f, "Bold");
    EXPECT_EQ (other.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (other.getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (other.getHeight(), 14.0f);
}

TEST (Fonts, LookFontsComeFromTheLooksProvider)
{
    tsy::Look look;

    const auto options = look.getDefaultFont (18.0f, "Bold");
    EXPECT_EQ (options.getName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (options.getStyle(), "Bold");
    EXPECT_FLOAT_EQ (options.getHeight(), 18.0f);
    EXPECT_EQ (options.getMetricsKind(), look.getDefaultMetricsKind());

    // A negative height selects 16, the text height metric; the positive 12 below is used as it
    // is.
    const auto panel = look.getLookFont (-1.0f, {}, 0.02f);
    EXPECT_FLOAT_EQ (panel.getHeightInPoints(), 16.0f);
    EXPECT_FLOAT_EQ (panel.getExtraKerningFactor(), 0.02f);

    EXPECT_FLOAT_EQ (look.getLookFont (12.0f, "Light", 0.0f).getHeightInPoints(), 12.0f);
}
