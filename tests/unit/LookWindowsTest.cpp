/*
 * Checks the look's fonts for buttons, combo boxes, alerts and menus, and its drawing of labels,
 * editor outlines, tree boxes and progress bars. Each drawing test calls one draw method on a
 * transparent image and probes a few pixels, whose alpha or red tells whether something was
 * painted there.
 */
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "toolkit/Look.h"

namespace
{
// A rounded corner would leave the corner pixel partly uncovered; with corner size 0 the frame
// fills it and its alpha can be measured.
struct FlatLook : tsy::Look
{
    Sizes getSizes() const override
    {
        auto s = tsy::Look::getSizes();
        s.cornerSize = 0.0f;
        return s;
    }
};

juce::Image blankImage (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true);
}
} // namespace

TEST (LookWindows, FontHeightsFollowTheWidgetAndTheMetrics)
{
    tsy::Look look;
    juce::TextButton smallButton, tallButton;
    juce::ComboBox shortBox, tallBox;
    // Combo boxes are sized because their font follows the box's own height, whereas the button
    // font gets the height as an argument.
    shortBox.setSize (100, 10);
    tallBox.setSize (100, 40);

    // A button's font is 0.6 of its height: 12 for 20, while 40 would give 24 and is held at 16. A
    // combo box uses 0.85: 8.5 for 10, while 40 would give 34 and is held at 14.
    const std::pair<float, float> rows[] = {
        { look.getTextButtonFont (smallButton, 20).getHeight(), 12.0f },
        { look.getTextButtonFont (tallButton, 40).getHeight(), 16.0f }, // capped by the text height metric
        { look.getComboBoxFont (shortBox).getHeight(), 8.5f },
        { look.getComboBoxFont (tallBox).getHeight(), 14.0f },
        { look.getAlertWindowTitleFont().getHeight(), 18.0f },
        { look.getAlertWindowMessageFont().getHeight(), 16.0f },
        { look.getAlertWindowFont().getHeight(), 15.0f },
        { look.getPopupMenuFont().getHeight(), 15.0f },
    };
    for (size_t i = 0; i < std::size (rows); ++i)
        EXPECT_FLOAT_EQ (rows[i].first, rows[i].second) << "row " << i;

    EXPECT_EQ (look.getAlertWindowTitleFont().getTypefaceStyle(), "Bold");
    // The base look's scrollbar metric is 8, so 9 has to come from the derived look.
    EXPECT_EQ (widget_testing::WideLook().getDefaultScrollbarWidth(), 9);
}

TEST (LookWindows, DisabledLabelDrawsTextAndOutlineAtHalfAlpha)
{
    FlatLook look;
    juce::Label label;
    label.setLookAndFeel (&look);
    label.setBounds (0, 0, 40, 20);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);

    for (const bool enabled : { true, false })
    {
        // Half alpha is stored as 127 or 128 of 255, neither exactly 0.5, hence the tolerance of
        // 0.02.
        label.setEnabled (enabled);
        auto image = blankImage (40, 20);
        juce::Graphics g (image);
        look.drawLabel (g, label);
        // Corner size 0: a plain 1-pixel frame reaching into the corner.
        EXPECT_NEAR (image.getPixelAt (0, 0).getFloatAlpha(), enabled ? 1.0f : 0.5f, 0.02f);
        // No text and a transparent background: the middle must stay untouched.
        EXPECT_EQ (image.getPixelAt (20, 10).getAlpha(), 0);
    }
    label.setLookAndFeel (nullptr);
}

TEST (LookWindows, TextEditorOutlineOnlyWhileEnabled)
{
    tsy::Look look;
    juce::TextEditor editor;
    editor.setBounds (0, 0, 40, 20);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::red);

    for (const bool enabled : { true, false })
    {
        editor.setEnabled (enabled);
        auto image = blankImage (40, 20);
        juce::Graphics g (image);
        look.drawTextEditorOutline (g, 40, 20, editor);
        // The middle of the top edge lies on the outline, away from any corner rounding.
        EXPECT_EQ (image.getPixelAt (20, 0).getAlpha() > 100, enabled);
    }
}

TEST (LookWindows, ClosedTreeItemShowsAPlusAndAnOpenOneAMinus)
{
    tsy::Look look;
    for (const bool open : { false, true })
    {
        auto image = blankImage (30, 30);
        juce::Graphics g (image);
        look.drawTreeviewPlusMinusBox (g, { 0.0f, 0.0f, 30.0f, 30.0f }, juce::Colours::white, open, false);
        // The sign is centred at (15, 15). This point is left of the centre, on the bar both signs
        // share; the next is above it, where only the plus has an arm.
        EXPECT_GT (image.getPixelAt (10, 15).getAlpha(), 100);                // horizontal bar
        EXPECT_EQ (image.getPixelAt (15, 8).getAlpha() > 100, ! open) << open; // vertical bar
    }
}

TEST (LookWindows, ProgressBarFillsToItsProgressOrShowsStripes)
{
    tsy::Look look;
    // The bar keeps a reference to this value, so it is declared first and outlives the bar. The
    // drawing below takes its progress as an argument instead.
    double value = 0.0;
    juce::ProgressBar bar (value);
    bar.setSize (100, 10);
    bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colours::blue);
    bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colours::red);

    const auto redAt = [&] (double progress, int x)
    {
        auto image = blankImage (100, 10);
        juce::Graphics g (image);
        look.drawProgressBar (g, bar, 100, 10, progress, {});
        return image.getPixelAt (x, 5).getRed() > 128;
    };

    EXPECT_TRUE (redAt (1.0, 98));
    // Half of 100 pixels ends at 50, so 75 lies beyond the fill and 25 inside it.
    EXPECT_FALSE (redAt (0.5, 75));
    EXPECT_TRUE (redAt (0.5, 25));

    // A progress below 0 means unknown. The limits only ask for a mix of red and other columns,
    // not for stripes at fixed places.
    int stripesSeen = 0;
    for (int x = 0; x < 100; ++x)
        stripesSeen += redAt (-1.0, x) ? 1 : 0;
    EXPECT_GT (stripesSeen, 10);
    EXPECT_LT (stripesSeen, 90);
}
