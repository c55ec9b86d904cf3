/*
 * Turns the theme palette into widget colours and the font provider's answers into JUCE fonts. A
 * static table pairs each colour id with a rule for deriving its colour; the constructor runs
 * through it once, resolving each rule against the palette and storing the result in the look.
 * Later palette edits therefore show only after applyPalette() is called again. Text takes a
 * separate path, from getLookFont through getDefaultFont to the provider that getFonts() returns,
 * so a derived look can change the fonts by overriding getFonts() alone.
 */
#include "toolkit/Look.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace tsy
{
namespace
{
// Where one colour id takes its value from: a palette entry, optionally
// darkened, brightened or given another alpha, or a fixed colour.
struct ColourSource
{
    // Selects which of the fields below resolve() reads; the others are ignored.
    enum Kind
    {
        entry,
        darker,
        brighter,
        alpha,
        fixed
    };

    Kind kind;
    // A ColourPalette::Entry value, unused by the fixed kind.
    int index = 0;
    // Strength for darker and brighter only.
    float amount = 0.0f;
    // Holds the whole colour for the fixed kind, but just an alpha value from 0 to 255 for the
    // alpha kind.
    juce::uint32 argb = 0;

    // Palette colours are read through get(), never from the raw array, so derived shades start
    // from the same rounded values as everything else.
    juce::Colour resolve (const ColourPalette& palette) const
    {
        // The fixed kind breaks out to the return below, which also gives the function a result
        // after the switch.
        switch (kind)
        {
            case entry:    return palette.get (index);
            // JUCE divides each channel by 1 + amount: entry 19, 0xffe7e7e2, darkened by 0.6
            // becomes roughly 0xff90908d, since 231 / 1.6 is about 144.
            case darker:   return palette.get (index).darker (amount);
            case brighter: return palette.get (index).brighter (amount);
            // Replaces the entry's alpha rather than scaling it: entry 1 with 0x80 gives about
            // 0x800b0c0b, half see-through.
            case alpha:    return palette.get (index).withAlpha ((juce::uint8) argb);
            case fixed:    break;
        }
        return juce::Colour (argb);
    }
};

// These helpers fill ColourSource by position, so the order of its fields matters here; fields
// left out keep their defaults.
constexpr ColourSource from (int index) { return { ColourSource::entry, index }; }
constexpr ColourSource darkened (int index, float amount) { return { ColourSource::darker, index, amount }; }
constexpr ColourSource brightened (int index, float amount) { return { ColourSource::brighter, index, amount }; }
constexpr ColourSource withAlpha (int index, juce::uint8 alpha) { return { ColourSource::alpha, index, 0.0f, alpha }; }
constexpr ColourSource transparentBlack { ColourSource::fixed, 0, 0.0f, 0x00000000 };
constexpr ColourSource transparentWhite { ColourSource::fixed, 0, 0.0f, 0x00ffffff };
// Unlike from (13), the palette's own yellow, this one stays the same when the palette changes.
constexpr ColourSource yellow { ColourSource::fixed, 0, 0.0f, 0xffffff00 };

struct ColourRow
{
    // A plain int, so that JUCE's enum values and literal ids fit alike. The literal ids of the
    // about box must stay equal to AboutComponent::ColourIds, or its lookups miss these rows.
    int id;
    ColourSource source;
};

// Rows are applied from top to bottom, so if an id were listed twice the lower row would win. An
// id without a row keeps whatever LookAndFeel_V4 set for it, if anything. Adding a row also makes
// setFallbackColour stop applying a component's own colour for that id, because the look then
// defines it.
const ColourRow colourTable[] = {
    { juce::ResizableWindow::backgroundColourId, from (15) },
    { juce::DocumentWindow::textColourId, from (19) },

    { juce::PopupMenu::backgroundColourId, from (16) },
    { juce::PopupMenu::highlightedBackgroundColourId, from (2) },
    { juce::PopupMenu::headerTextColourId, from (19) },
    { juce::PopupMenu::textColourId, from (19) },
    { juce::PopupMenu::highlightedTextColourId, darkened (19, 0.1f) },

    { juce::Label::backgroundColourId, transparentBlack },
    { juce::Label::outlineColourId, transparentWhite },
    { juce::Label::textColourId, from (19) },
    { juce::Label::backgroundWhenEditingColourId, transparentBlack },
    { juce::Label::textWhenEditingColourId, brightened (19, 0.2f) },
    { juce::Label::outlineWhenEditingColourId, transparentWhite },

    { juce::TextEditor::backgroundColourId, transparentBlack },
    { juce::TextEditor::textColourId, from (19) },
    { juce::TextEditor::outlineColourId, transparentBlack },
    { juce::TextEditor::highlightColourId, from (14) },
    { juce::TextEditor::highlightedTextColourId, from (21) },
    { juce::TextEditor::focusedOutlineColourId, transparentBlack },
    { juce::TextEditor::shadowColourId, transparentBlack },

    { juce::TextButton::textColourOffId, from (19) },
    { juce::TextButton::textColourOnId, from (21) },
    { juce::TextButton::buttonColourId, from (14) },
    { juce::TextButton::buttonOnColourId, from (6) },

    { juce::DrawableButton::backgroundColourId, transparentBlack },
    { juce::DrawableButton::backgroundOnColourId, from (6) },
    { juce::DrawableButton::textColourId, from (19) },
    { juce::DrawableButton::textColourOnId, from (21) },

    { juce::HyperlinkButton::textColourId, from (25) },

    { juce::ToggleButton::textColourId, from (19) },
    { juce::ToggleButton::tickColourId, from (14) },
    { juce::ToggleButton::tickDisabledColourId, from (5) },

    { juce::Slider::backgroundColourId, transparentBlack },
    { juce::Slider::rotarySliderFillColourId, from (23) },
    { juce::Slider::rotarySliderOutlineColourId, from (3) },
    { juce::Slider::trackColourId, from (22) },
    { juce::Slider::thumbColourId, from (2) },
    { juce::Slider::textBoxTextColourId, from (19) },
    { juce::Slider::textBoxOutlineColourId, transparentBlack },
    { juce::Slider::textBoxBackgroundColourId, transparentBlack },
    { juce::Slider::textBoxHighlightColourId, from (14) },

    { juce::TextPropertyComponent::backgroundColourId, transparentBlack },
    { juce::TextPropertyComponent::outlineColourId, transparentBlack },
    { juce::TextPropertyComponent::textColourId, from (19) },

    { juce::PropertyComponent::backgroundColourId, transparentBlack },
    { juce::PropertyComponent::labelTextColourId, from (19) },

    { juce::BooleanPropertyComponent::outlineColourId, transparentWhite },
    { juce::BooleanPropertyComponent::backgroundColourId, transparentBlack },

    { juce::BubbleComponent::backgroundColourId, from (2) },
    { juce::BubbleComponent::outlineColourId, from (4) },

    { juce::AlertWindow::backgroundColourId, from (2) },
    { juce::AlertWindow::textColourId, from (19) },
    { juce::AlertWindow::outlineColourId, from (3) },

    { juce::TooltipWindow::textColourId, from (1) },
    { juce::TooltipWindow::outlineColourId, from (18) },
    { juce::TooltipWindow::backgroundColourId, from (19) },

    { juce::Toolbar::backgroundColourId, from (3) },
    { juce::Toolbar::separatorColourId, from (18) },
    { juce::Toolbar::buttonMouseOverBackgroundColourId, from (14) },
    { juce::Toolbar::buttonMouseDownBackgroundColourId, brightened (14, 0.4f) },
    { juce::Toolbar::labelTextColourId, from (19) },
    { juce::Toolbar::editingModeOutlineColourId, from (14) },

    { juce::ComboBox::backgroundColourId, from (16) },
    { juce::ComboBox::focusedOutlineColourId, from (14) },
    { juce::ComboBox::buttonColourId, from (14) },
    { juce::ComboBox::arrowColourId, from (14) },
    { juce::ComboBox::textColourId, from (19) },
    { juce::ComboBox::outlineColourId, from (17) },

    { juce::ListBox::backgroundColourId, from (16) },
    { juce::ListBox::outlineColourId, from (17) },
    { juce::ListBox::textColourId, from (19) },

    { juce::TabbedButtonBar::tabOutlineColourId, from (2) },
    { juce::TabbedButtonBar::frontTextColourId, from (19) },
    { juce::TabbedButtonBar::tabTextColourId, from (19) },
    { juce::TabbedComponent::backgroundColourId, from (1) },

    { juce::FileBrowserComponent::currentPathBoxBackgroundColourId, from (0) },
    { juce::FileBrowserComponent::currentPathBoxTextColourId, from (19) },
    { juce::FileBrowserComponent::currentPathBoxArrowColourId, from (14) },
    { juce::FileBrowserComponent::filenameBoxBackgroundColourId, from (1) },
    { juce::FileBrowserComponent::filenameBoxTextColourId, from (19) },
    { juce::FileChooserDialogBox::titleTextColourId, from (19) },

    { juce::DirectoryContentsDisplayComponent::highlightColourId, from (14) },
    { juce::DirectoryContentsDisplayComponent::highlightedTextColourId, from (21) },
    { juce::DirectoryContentsDisplayComponent::textColourId, from (19) },

    { juce::ProgressBar::backgroundColourId, transparentBlack },
    { juce::ProgressBar::foregroundColourId, from (24) },

    { juce::ScrollBar::thumbColourId, from (14) },

    { juce::ColourSelector::backgroundColourId, transparentBlack },
    { juce::ColourSelector::labelTextColourId, from (19) },

    { juce::KeyMappingEditorComponent::backgroundColourId, from (2) },
    { juce::KeyMappingEditorComponent::textColourId, from (19) },

    // About box.
    { 0x7934b100, from (2) },
    { 0x7934b101, from (19) },
    { 0x7934b102, darkened (19, 0.4f) },
    { 0x7934b103, darkened (19, 0.6f) },
    { 0x7934b104, transparentBlack },
    { 0x7934b105, from (19) },
    { 0x7934b106, from (25) },
    { 0x7934b107, withAlpha (1, 0x80) },
    { 0x7934b108, from (14) },
    { 0x7934b109, from (13) },

    // Status line.
    { 0x1034730, from (15) },
    { 0x1034731, from (1) },
    { 0x1034732, from (22) },
    { 0x1034733, from (14) },
    { 0x1034734, from (10) },
    { 0x1034735, yellow },

    // Ids that no component of this system looks up, kept for widgets that may.
    { 0x8a51100, from (1) },
    { 0x8a51101, from (4) },
    { 0x8a51102, from (4) },
    { 0x3e05300, transparentBlack },
    { 0x1376ae0, transparentBlack },
    { 0x1376ae2, transparentBlack },
    { 0x1376ae1, from (24) },
    { 0x1376ae3, from (19) },
    { 0x38ae290, from (15) },
    { 0x38ae291, from (22) },
    { 0x38ae292, from (14) },
    { 0x38ae293, from (4) },
    { 0x38ae294, from (4) },
};
} // namespace

// The palette member is already filled when this body runs, so the table resolves against the
// default theme.
Look::Look()
{
    applyPalette();
}

// Values are matched to the fields of Sizes by position: gap 5, margin 10, controlHeight 25 and so
// on. Reordering the struct would silently shift them. The same list is the fallback in
// BaseComponent.cpp for components under a foreign look, so keep the two in step.
Look::Sizes Look::getSizes() const
{
    return { 5, 10, 25, 50, 2, 100, 25, 1, 8, 16.0f, 1.0f, 0.2f };
}

juce::Rectangle<int> Look::getMetricsRectangle() const
{
    return { 0, 0, 10, 7 };
}

// The reference points into this look and must not outlive it.
Fonts& Look::getFonts()
{
    return fonts;
}

// Stores finished colours, not links to the palette. Setting a look's colours repaints nothing by
// itself, so components already on screen need a repaint after a theme change.
void Look::applyPalette()
{
    for (const auto& row : colourTable)
        setColour (row.id, row.source.resolve (palette));
}

// Takes the provider's font apart and rebuilds it as options. The typeface object is attached only
// if its name and style equal those the font asks for; a generic name, which JUCE resolves to a
// differently named face, stays a name. A height of 0 keeps the provider's default, 14 with the
// base Fonts.
juce::FontOptions Look::getDefaultFont (float height, const juce::String& style)
{
    // Called through the virtual getFonts(), not the fonts member, so an overriding provider is
    // respected.
    const auto font = getFonts().getFont (Fonts::text, height, style);

    // The constructor carries only name, style and height; scale, kerning, underline and fallback
    // would be lost without the calls that follow.
    auto options = juce::FontOptions (font.getTypefaceName(), font.getTypefaceStyle(), font.getHeight())
                       .withHorizontalScale (font.getHorizontalScale())
                       .withKerningFactor (font.getExtraKerningFactor())
                       .withUnderline (font.isUnderlined())
                       .withFallbackEnabled (font.getFallbackEnabled());

    // A font made on a typeface object (an embedded face) keeps that object:
    // looking it up again by name would fail once JUCE's font list is rebuilt.
    if (auto typeface = font.getTypefacePtr();
        typeface != nullptr && typeface->getName() == font.getTypefaceName()
        && typeface->getStyle() == font.getTypefaceStyle())
        options = options.withTypeface (typeface);

    // Applied last, so the look's metrics kind holds whichever way the face was chosen.
    return withDefaultMetrics (options);
}

// Only a negative height selects 16; 0 is passed on as it is.
juce::Font Look::getLookFont (float height, const juce::String& style, float kerning)
{
    const auto h = height < 0.0f ? 16.0f : height;
    // The point height replaces the plain height that getDefaultFont has just set. So 12 means 12
    // points here, while getDefaultFont (12, style) alone gives a font height of 12.
    juce::Font font (getDefaultFont (h, style).withPointHeight (h));
    // Overwrites any kerning the provider's font brought along, even when the argument is 0.
    font.setExtraKerningFactor (kerning);
    return font;
}
} // namespace tsy
