/*
 * Checks how tsy::Look paints rotary and linear sliders, divides a slider between its track and
 * its text box, and builds that text box. The painting tests call the look's draw methods on an
 * image and read single pixels or compare whole images, so the slider needs neither a parent nor
 * the look installed. The layout test runs a table of sizes through getSliderLayout(), and the
 * last test opens the text box's editor to see which properties reach it.
 */
#include <gtest/gtest.h>

#include "toolkit/Look.h"

#include <memory>

namespace
{
// Opaque blue marks whatever the look leaves unpainted.
const auto background = juce::Colour (0xff0000ff);

// Passes the size and position straight to the look; the slider supplies only its angles, colours,
// range and state. Position is a proportion of the turn, so the default 0.5 is the middle.
juce::Image paintRotary (tsy::Look& look, juce::Slider& slider, int size, float position = 0.5f)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.fillAll (background);
    const auto params = slider.getRotaryParameters();
    look.drawRotarySlider (g, 0, 0, size, size, position, params.startAngleRadians, params.endAngleRadians, slider);
    return image;
}

// Both images must have the same size: the loops run over a's pixels, so extra rows or columns in
// b would go unnoticed.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (LookSliders, RotaryIsCompactUpTo60PixelsAndFullAbove)
{
    tsy::Look look;
    juce::Slider slider (juce::Slider::Rotary, juce::Slider::NoTextBox);

    // Just below the centre: the compact knob covers it, the full form shows its dark dial there.
    const auto compact = paintRotary (look, slider, 60).getPixelAt (30, 47);
    const auto full = paintRotary (look, slider, 61).getPixelAt (30, 47);
    EXPECT_EQ (compact, look.findColour (juce::Slider::rotarySliderFillColourId));
    // The blue background has brightness 1 and a blue of 255, so these two limits also rule out a
    // pixel that was never painted.
    EXPECT_LT (full.getBrightness(), 0.3f);
    EXPECT_LT (full.getBlue(), 0x40);
}

TEST (LookSliders, RotaryTakesTheLooksColoursAndHidesThePointerWhenDisabled)
{
    tsy::Look look;
    juce::Slider slider (juce::Slider::Rotary, juce::Slider::NoTextBox);
    const auto knob = look.findColour (juce::Slider::rotarySliderFillColourId);
    const auto outline = look.findColour (juce::Slider::rotarySliderOutlineColourId);

    // The pointer runs upwards from the centre at mid position.
    EXPECT_EQ (paintRotary (look, slider, 60).getPixelAt (30, 20), outline);
    // Opposite the pointer, 10 below the centre, the bare knob shows.
    EXPECT_EQ (paintRotary (look, slider, 60).getPixelAt (30, 40), knob);

    // A colour set on the slider itself has no effect on the knob; the same colour set on the look
    // does.
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);
    EXPECT_EQ (paintRotary (look, slider, 60).getPixelAt (30, 40), knob);
    look.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);
    EXPECT_EQ (paintRotary (look, slider, 60).getPixelAt (30, 40), juce::Colours::red);

    slider.setEnabled (false);
    // The pixel that showed the pointer now has the knob's colour, which is red since the change
    // above.
    EXPECT_EQ (paintRotary (look, slider, 60).getPixelAt (30, 20), juce::Colours::red);
}

TEST (LookSliders, RotaryEndLabelsDropTheirBlanksWhenEvenTheSmallestFontIsTooWide)
{
    tsy::Look look;
    juce::Slider slider (juce::Slider::Rotary, juce::Slider::NoTextBox);
    slider.setRange (0.0, 10.0);

    const auto paintWithUnit = [&] (const char* separator, int size) {
        // The separator is captured by value because the slider keeps this function after the
        // lambda's parameter is gone.
        slider.textFromValueFunction = [separator] (double v) { return juce::String (v) + separator + "ms"; };
        return paintRotary (look, slider, size, 0.3f);
    };

    // 61 pixels leave 15 pixels left of the knob: the labels read "0ms" and "10ms".
    EXPECT_TRUE (sameImages (paintWithUnit (" ", 61), paintWithUnit ("", 61)));
    // 300 pixels leave room for the sample text: the blank is drawn.
    EXPECT_FALSE (sameImages (paintWithUnit (" ", 300), paintWithUnit ("", 300)));
}

TEST (LookSliders, RotaryWithoutATurnDrawsNoTicksAndReturns)
{
    tsy::Look look;
    juce::Slider slider (juce::Slider::Rotary, juce::Slider::NoTextBox);
    // Start and end angle are equal, so there is no turn to spread ticks over. The check is that
    // painting comes back at all; 100 is just the width paintRotary() gave the image.
    slider.setRotaryParameters (1.0f, 1.0f, true);
    EXPECT_EQ (paintRotary (look, slider, 100).getWidth(), 100);
}

TEST (LookSliders, LinearThumbCentreLineOfDisabledSliders)
{
    tsy::Look look;
    struct Row
    {
        juce::Slider::SliderStyle style;
        bool enabled;
        bool lineShown;
    };
    // Of the four combinations, only the disabled horizontal slider loses its centre line.
    const Row rows[] = {
        { juce::Slider::LinearHorizontal, true, true },
        { juce::Slider::LinearHorizontal, false, false },
        { juce::Slider::LinearVertical, true, true },
        { juce::Slider::LinearVertical, false, true },
    };

    for (const auto& row : rows)
    {
        juce::Slider slider (row.style, juce::Slider::NoTextBox);
        slider.setEnabled (row.enabled);
        const bool vertical = row.style == juce::Slider::LinearVertical;
        const int w = vertical ? 20 : 200, h = vertical ? 200 : 20;

        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        // The position is given in pixels: 100 is the middle of the 200 long side.
        look.drawLinearSlider (g, 0, 0, w, h, 100.0f, 0.0f, 0.0f, row.style, slider);

        // The thumb starts at 92 along the slider; its line lies 7 further on, its body around it.
        const auto line = vertical ? image.getPixelAt (10, 99) : image.getPixelAt (99, 10);
        const auto body = vertical ? image.getPixelAt (10, 95) : image.getPixelAt (95, 10);
        EXPECT_EQ (line != body, row.lineShown) << "vertical " << vertical << " enabled " << row.enabled;
        // On an empty image line and body would be equal too, so this makes sure that a thumb was
        // painted before a missing line counts.
        EXPECT_NE (body, juce::Colour()) << "vertical " << vertical << " enabled " << row.enabled;
    }
}

TEST (LookSliders, LayoutPlacesTextBoxAndSlider)
{
    tsy::Look look;
    using S = juce::Slider;
    // The box width and height are what the slider asks for; textBox holds what the layout grants.
    struct Row
    {
        S::SliderStyle style;
        S::TextEntryBoxPosition position;
        int width, height, boxWidth, boxHeight;
        juce::Rectangle<int> textBox, slider;
    };
    // Row 1 centres the box, (100 - 60) / 2 = 20, and puts it 5 above the bottom, 120 - 20 - 5 =
    // 95. Row 4 asks for 80 of 40 pixels: the slider keeps 30 and the box gets 10. In row 5 the
    // box is cut to the slider's width of 40. Row 6 is too low for a box, whose height drops to 0.
    // A bar's box covers the whole slider, whose own area is inset by 1 on each side.
    const Row rows[] = {
        { S::Rotary, S::TextBoxBelow, 100, 120, 60, 20, { 20, 95, 60, 20 }, { 0, 0, 100, 100 } },
        { S::Rotary, S::TextBoxAbove, 100, 100, 60, 20, { 0, 0, 60, 20 }, { 0, 20, 100, 80 } },
        { S::LinearHorizontal, S::TextBoxLeft, 200, 40, 50, 20, { 0, 10, 50, 20 }, { 50, 0, 150, 40 } },
        { S::LinearHorizontal, S::TextBoxRight, 40, 30, 80, 20, { 30, 5, 10, 20 }, { 0, 0, 30, 30 } },
        { S::LinearVertical, S::TextBoxAbove, 40, 100, 60, 30, { 0, 0, 40, 30 }, { 0, 30, 40, 70 } },
        { S::LinearVertical, S::TextBoxBelow, 40, 10, 30, 20, { 5, 10, 30, 0 }, { 0, 0, 40, 10 } },
        { S::LinearBar, S::TextBoxLeft, 100, 20, 50, 20, { 0, 0, 100, 20 }, { 1, 1, 98, 18 } },
        { S::LinearHorizontal, S::NoTextBox, 100, 20, 50, 20, {}, { 0, 0, 100, 20 } },
    };

    for (const auto& row : rows)
    {
        S slider (row.style, row.position);
        // The box size reaches the slider only through this call; the constructor takes just style
        // and position.
        slider.setTextBoxStyle (row.position, false, row.boxWidth, row.boxHeight);
        slider.setSize (row.width, row.height);
        const auto layout = look.getSliderLayout (slider);
        EXPECT_EQ (layout.textBoxBounds, row.textBox) << row.style << " " << row.position << " " << row.width;
        EXPECT_EQ (layout.sliderBounds, row.slider) << row.style << " " << row.position << " " << row.width;
    }
}

TEST (LookSliders, TextBoxTakesTheSlidersNamesAndColours)
{
    tsy::Look look;
    juce::Slider slider;
    slider.setName ("walk");
    slider.setTitle ("Walk");
    slider.setDescription ("How far the source walks");
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::red);
    slider.setColour (juce::Slider::textBoxHighlightColourId, juce::Colours::green);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::white);

    std::unique_ptr<juce::Label> label (look.createSliderTextBox (slider));
    auto* box = dynamic_cast<tsy::SliderLabelComp*> (label.get());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "walk");
    EXPECT_TRUE (box->getText().isEmpty());
    // The title is left off the label and appears on the editor, checked below.
    EXPECT_TRUE (box->getTitle().isEmpty());
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colours::red);
    // The slider's white background is likewise kept for the editor; the label stays transparent.
    EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);

    box->setLookAndFeel (&look);
    box->setSize (80, 20);
    // The editor exists only while the label is being edited, so it has to be opened before its
    // properties can be read.
    box->showEditor();
    auto* editor = box->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "walk");
    EXPECT_EQ (editor->getTitle(), "Walk");
    EXPECT_EQ (editor->getDescription(), "How far the source walks");
    EXPECT_EQ (editor->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colours::red);
    EXPECT_EQ (editor->findColour (juce::TextEditor::highlightColourId), juce::Colours::green);
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colours::white);
    // Closing discards the editor, so the pointer must not be used after this. The label then lets
    // go of the look.
    box->hideEditor (true);
    box->setLookAndFeel (nullptr);
}
