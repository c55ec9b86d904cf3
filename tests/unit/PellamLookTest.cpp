/*
 * Checks the looks by calling their drawing and layout methods directly on offscreen images and
 * ordinary components, with no window. Most drawing tests work out by hand where a part of the
 * widget falls and probe single pixels there. Switches such as the bipolar knob or the hover
 * colour reach a look through the component's property set, so tests set them on the component and
 * paint again. The walk look also keeps state between paints, a trail stored in the slider's
 * properties, whose clock can be passed in for exact checks.
 */
#include <gtest/gtest.h>

#include "MessageLoopSupport.h"
#include "toolkit/PellamLook.h"
#include "toolkit/PellamSliderLabelComp.h"

#include <memory>

namespace
{
using tsy::gui::PellamLook;
using tsy::gui::PellamWalkLook;

// The image starts cleared, so an alpha of 0 at a pixel later means that nothing was drawn there.
juce::Image blankImage (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true);
}

// The position is a proportion from 0 to 1 between the slider's start and end angles. It is passed
// straight to the look, so the slider's own value plays no part.
juce::Image paintRotary (PellamLook& look, juce::Slider& slider, int w, int h, float position)
{
    auto image = blankImage (w, h);
    juce::Graphics g (image);
    const auto params = slider.getRotaryParameters();
    look.drawRotarySlider (g, 0, 0, w, h, position, params.startAngleRadians, params.endAngleRadians, slider);
    return image;
}

// The button must have its size before this call, since the image takes its dimensions from it.
// Both flags are false: neither highlighted nor pressed.
juce::Image paintButton (PellamLook& look, juce::TextButton& button)
{
    auto image = blankImage (button.getWidth(), button.getHeight());
    juce::Graphics g (image);
    look.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), false, false);
    return image;
}
} // namespace

TEST (PellamLook, TighterMetricsAndRestyledColours)
{
    // This default is shared by the whole process. It is set to another value first, so the check
    // below shows that constructing the look puts it back to 1.
    juce::Font::setDefaultMinimumHorizontalScaleFactor (0.7f);
    PellamLook look;
    EXPECT_EQ (juce::Font::getDefaultMinimumHorizontalScaleFactor(), 1.0f);

    const auto s = look.getSizes();
    EXPECT_EQ (std::vector<int> ({ s.gap, s.margin, s.controlHeight, s.controlWidth, s.separatorWidth, s.spare,
                                   s.sliderThickness, s.outlineThickness, s.scrollbarWidth }),
               std::vector<int> ({ 5, 15, 25, 25, 1, 60, 25, 2, 8 }));
    EXPECT_EQ (s.textHeight, 16.0f);
    EXPECT_EQ (s.cornerSize, 5.0f);
    EXPECT_FLOAT_EQ (s.highlightAmount, 0.035f);
    EXPECT_EQ (look.getMetricsRectangle(), juce::Rectangle<int> (0, 0, 6, 4));
    EXPECT_EQ (look.getDefaultScrollbarWidth(), 8);

    // Values are in ARGB order. Those beginning with 00 are fully transparent, so the combo box
    // outline and the text editor's text colour draw nothing by default.
    const std::pair<int, juce::uint32> colours[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff040406 }, { juce::Slider::thumbColourId, 0xff2d2d2b },
        { juce::Slider::rotarySliderOutlineColourId, 0xff121212 }, { juce::ComboBox::arrowColourId, 0xffc3c2b7 },
        { juce::ComboBox::outlineColourId, 0x00ffffff },           { juce::TextEditor::textColourId, 0x00ffffff },
        { juce::TextButton::buttonColourId, 0xff161616 },          { juce::TextButton::textColourOnId, 0xffc3c2b7 },
    };
    for (const auto& [id, argb] : colours)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << std::hex << id;
    // Ids the restyling leaves alone keep the base mapping.
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), look.palette.get (16));
}

TEST (PellamLook, KnobDrawsShadedBodyAndHidesTheValueArcWhenDisabled)
{
    // Declared before the slider that refers to it, here and in the tests below, so the look is
    // destroyed last. JUCE expects no component to be using a look when it goes.
    PellamLook look;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    // Three quarters of a turn, clockwise from straight up. A position of 0.2 is then at 54
    // degrees, 0.5 at 135 and 0.8 at 216, while the right-hand probe sits at 90.
    slider.setRotaryParameters (0.0f, juce::MathConstants<float>::twoPi * 0.75f, true);

    // 70 x 70 leaves a 60 px square; ring thickness 5, so its middle is 2.5 px inside the square.
    const auto fill = look.findColour (juce::Slider::rotarySliderFillColourId);
    const auto outline = look.findColour (juce::Slider::rotarySliderOutlineColourId);
    // The ring covers rows 5 to 9 at the top of the square and columns 60 to 64 at its right. Row
    // 7 and column 62 are the middle of each band.
    const int ringX = 35, ringY = 5 + 2; // the ring at angle 0 (straight up)
    const int rightX = 5 + 60 - 3, rightY = 35; // a quarter turn on

    auto image = paintRotary (look, slider, 70, 70, 0.8f);
    // The outline has a red of only 0x12, so a red above 0x90 tells the arc from the bare ring.
    EXPECT_TRUE (image.getPixelAt (rightX, rightY).getRed() > 0x90) << "value arc passes a quarter turn";

    // Knob body: light grey at its top, near black low down; the brightness follows the thumb colour.
    const auto top = image.getPixelAt (35, 35 - 22 + 3);
    const auto low = image.getPixelAt (35, 35 + 16);
    EXPECT_GT (top.getBrightness(), low.getBrightness());
    EXPECT_EQ (top.getSaturation(), 0.0f);

    slider.setEnabled (false);
    image = paintRotary (look, slider, 70, 70, 0.8f);
    // A disabled knob shows the plain outline colour where the arc was, an exact match and not a
    // dimmed arc.
    EXPECT_EQ (image.getPixelAt (rightX, rightY), outline);

    // Bipolar at the middle: the arc has no length, left or right.
    slider.setEnabled (true);
    slider.getProperties().set ("knob_bi_polar", true);
    image = paintRotary (look, slider, 70, 70, 0.5f);
    EXPECT_EQ (image.getPixelAt (rightX, rightY), outline);
    EXPECT_EQ (image.getPixelAt (ringX, ringY).getRed() > 0x90, false);
    // A bipolar arc joins the position to the middle, here 54 to 135 degrees, and so covers the
    // probe at 90. A normal arc at 0.2 would end before it.
    image = paintRotary (look, slider, 70, 70, 0.2f);
    EXPECT_TRUE (image.getPixelAt (rightX, rightY).getRed() > 0x90) << "below the middle it runs up to the middle";
    // Guards the checks above, which would prove nothing if both colours were the same.
    EXPECT_NE (fill, outline);

    // A wide area draws the knob in the centred square: nothing at the far left.
    image = paintRotary (look, slider, 200, 70, 0.5f);
    EXPECT_EQ (image.getPixelAt (20, 35).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (100, 35).getAlpha(), 0);
}

TEST (PellamLook, LinearSliderValueBarAndFallbackStyles)
{
    PellamLook look;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    const auto track = look.findColour (juce::Slider::trackColourId);
    const auto background = look.findColour (juce::Slider::backgroundColourId);

    // The slider area starts 10 px into the image and ends at 210, and pos is a pixel position
    // within that range, not a slider value.
    auto paint = [&] (float pos, juce::Slider::SliderStyle style) {
        auto image = blankImage (220, 30);
        juce::Graphics g (image);
        look.drawLinearSlider (g, 10, 0, 200, 30, pos, 10.0f, 210.0f, style, slider);
        return image;
    };

    // pos 60: thumb left edge 10 + 50 * 180 / 200 = 55.
    auto image = paint (60.0f, juce::Slider::LinearHorizontal);
    EXPECT_EQ (image.getPixelAt (20, 15), track);
    EXPECT_EQ (image.getPixelAt (150, 15), background);
    // The thumb is 20 px wide and spans 55 to 75. Column 57 is on its ring and 65 at its centre,
    // where the background shows through.
    EXPECT_EQ (image.getPixelAt (57, 15), track) << "ring";
    EXPECT_EQ (image.getPixelAt (65, 15), background) << "inside the ring";

    slider.getProperties().set ("knob_bi_polar", true);
    // The middle of the track is at 110. The filled stretch runs from the thumb's right edge at 75
    // to there, so 90 is inside it while 20 and 150 are not.
    image = paint (60.0f, juce::Slider::LinearHorizontal);
    EXPECT_EQ (image.getPixelAt (20, 15), background) << "left of the thumb";
    EXPECT_EQ (image.getPixelAt (90, 15), track) << "from the thumb to the middle";
    EXPECT_EQ (image.getPixelAt (150, 15), background);

    // Other styles fill the whole area with the slider background first.
    slider.setSliderStyle (juce::Slider::LinearVertical);
    image = paint (60.0f, juce::Slider::LinearVertical);
    EXPECT_EQ (image.getPixelAt (15, 1), background);
}

TEST (PellamLook, SliderLayoutTakesNoThumbMarginAndTextBoxesFollowTheSliderStyle)
{
    PellamLook look;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setLookAndFeel (&look);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
    slider.setSize (200, 40);
    auto layout = look.getSliderLayout (slider);
    // The 50 px text box is all that is taken from the width of 200, with no indent for the thumb.
    // The box keeps its height of 20 and is centred, at (40 - 20) / 2 = 10.
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 150, 40));
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (150, 10, 50, 20));

    slider.setSliderStyle (juce::Slider::LinearBar);
    layout = look.getSliderLayout (slider);
    // A bar shares its area with the text box: the box takes all of it, and the bar sits 1 px
    // inside on each side, giving 198 by 38.
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (1, 1, 198, 38));
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (0, 0, 200, 40));

    // Text boxes: the slider's options travel with them, and only linear sliders get a box background.
    juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    rotary.setLookAndFeel (&look);
    rotary.getProperties().set ("knob_show_value", 1);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // The look returns a raw pointer that the caller owns, hence the unique pointers.
    std::unique_ptr<juce::Label> rotaryBox (look.createSliderTextBox (rotary));
    std::unique_ptr<juce::Label> linearBox (look.createSliderTextBox (slider));
    EXPECT_NE (dynamic_cast<tsy::gui::PellamSliderLabelComp*> (rotaryBox.get()), nullptr);
    EXPECT_EQ ((int) rotaryBox->getProperties()["knob_show_value"], 1);
    EXPECT_EQ (rotaryBox->findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (linearBox->findColour (juce::Label::backgroundColourId),
               look.findColour (juce::Slider::textBoxBackgroundColourId));
    EXPECT_EQ (linearBox->findColour (juce::TextEditor::highlightedTextColourId),
               look.findColour (juce::Slider::backgroundColourId));
    EXPECT_FLOAT_EQ (linearBox->getFont().getHeight(), 12.0f);

    PellamWalkLook walk;
    // The same slider goes to another look by direct call, so the different text height comes from
    // the look and not from the slider.
    std::unique_ptr<juce::Label> walkBox (walk.createSliderTextBox (slider));
    EXPECT_FLOAT_EQ (walkBox->getFont().getHeight(), 16.0f);
}

TEST (PellamLook, ButtonBottomBarShowsTheToggleStateAndConnectedCornersStaySquare)
{
    PellamLook look;
    juce::TextButton button ("b");
    button.setSize (60, 24);
    // Three distinct colours, so that a pixel tells which role painted it: red for the bar when
    // off, green for the bar when on, blue for the body.
    button.setColour (juce::ComboBox::outlineColourId, juce::Colours::red);
    button.setColour (juce::ComboBox::focusedOutlineColourId, juce::Colours::green);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::blue);

    EXPECT_EQ (paintButton (look, button).getPixelAt (30, 21), juce::Colours::red);
    EXPECT_EQ (paintButton (look, button).getPixelAt (30, 10), juce::Colours::blue);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (paintButton (look, button).getPixelAt (30, 21), juce::Colours::green);

    EXPECT_EQ (paintButton (look, button).getPixelAt (1, 1).getAlpha(), 0) << "rounded corner";
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    const auto image = paintButton (look, button);
    // Connecting the left edge squares both left corners. The lower one lies within the bar and is
    // therefore green, while the right side stays rounded.
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (1, 22), juce::Colours::green);
    EXPECT_EQ (image.getPixelAt (58, 1).getAlpha(), 0);

    button.setEnabled (false);
    // Half of 255 is 127.5, rounded up.
    EXPECT_EQ (paintButton (look, button).getPixelAt (30, 10).getAlpha(), 128);
}

TEST (PellamLook, TextEditorCornersAndHeaderButtons)
{
    juce::TextEditor editor;
    editor.setSize (100, 30);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    // Returns the alpha 3 px in from the corner: 0 where the rounding cuts the pixel away, 255
    // where the background reaches it.
    auto corner = [&] (PellamLook& look) {
        auto image = blankImage (100, 30);
        juce::Graphics g (image);
        look.fillTextEditorBackground (g, 100, 30, editor);
        return image.getPixelAt (3, 3).getAlpha();
    };
    PellamLook pill;
    tsy::gui::PellamNormalTextEditorLook normal;
    EXPECT_EQ (corner (pill), 0);
    EXPECT_EQ (corner (normal), 255);

    tsy::gui::PellamHeaderLook header;
    juce::DrawableButton button ("h", juce::DrawableButton::ImageFitted);
    button.setSize (40, 30);
    auto paint = [&] (bool highlighted) {
        auto image = blankImage (40, 30);
        juce::Graphics g (image);
        header.drawDrawableButton (g, button, highlighted, false);
        return image;
    };
    // Without a highlight the colour appears at the left edge but not in the middle of the button.
    // With it, the middle is filled too.
    EXPECT_EQ (paint (false).getPixelAt (0, 10).getARGB(), 0xff1b1b1a);
    EXPECT_EQ (paint (false).getPixelAt (20, 10).getAlpha(), 0);
    EXPECT_EQ (paint (true).getPixelAt (20, 10).getARGB(), 0xff1b1b1a);

    // The plain designer look gives fitted drawable buttons no background at all.
    button.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::white);
    auto image = blankImage (40, 30);
    juce::Graphics g (image);
    // Highlighted and pressed are both true and a white background colour is set, yet the pixel
    // stays untouched.
    pill.drawDrawableButton (g, button, true, true);
    EXPECT_EQ (image.getPixelAt (20, 10).getAlpha(), 0);
}

TEST (PellamLook, LabelsShowHoverColourOnlyUnderTheMouseAndDimWhenDisabled)
{
    PellamLook look;
    juce::Label label ("l", "MMMMMMMM");
    label.setSize (100, 20);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    // Properties hold the colour as a signed int, so the ARGB value is cast.
    label.getProperties().set ("hover_colour", (int) 0xff00ff00);

    auto paint = [&] {
        auto image = blankImage (100, 20);
        juce::Graphics g (image);
        look.drawLabel (g, label);
        return image;
    };

    // Looks for text pixels that are both red and green, as white is, and returns their alpha.
    // Pure hover green has no red and never passes, leaving 0. One opaque pixel settles the result
    // at 255, since no red can exceed that. The scanned area stays clear of the outline.
    auto brightest = [] (const juce::Image& image) {
        juce::uint8 best = 0;
        for (int x = 10; x < 90; ++x)
            for (int y = 3; y < 17; ++y)
                if (image.getPixelAt (x, y).getRed() > best && image.getPixelAt (x, y).getGreen() > 0xf0)
                    best = image.getPixelAt (x, y).getAlpha();
        return best;
    };

    auto image = paint();
    EXPECT_EQ (brightest (image), 255) << "white text, not the hover colour: the mouse is elsewhere";
    EXPECT_EQ (image.getPixelAt (0, 10), juce::Colours::red);

    label.setEnabled (false);
    image = paint();
    EXPECT_LE (brightest (image), 128);
    // The outline is dimmed to half along with the text.
    EXPECT_EQ (image.getPixelAt (0, 10).getAlpha(), 128);
}

TEST (PellamLook, WalkTrailAddsFadesAndExpires)
{
    PellamWalkLook::SliderTrailData trail;
    // Gives the first call a point to measure from. The time is the last argument, in
    // milliseconds, so no real waiting is needed, and the result is the number of segments still
    // alive.
    trail.lastPosition = 10.0f;
    auto image = blankImage (200, 20);
    juce::Graphics g (image);
    const auto red = juce::Colours::red;

    EXPECT_EQ (PellamWalkLook::paintTrail (g, trail, red, 10.5f, 0.0f, 20.0f, 1000), 0u) << "half a pixel adds nothing";
    EXPECT_EQ (PellamWalkLook::paintTrail (g, trail, red, 110.0f, 0.0f, 20.0f, 1000), 1u);
    // The segment starts at 10 and not at 10.5: a move too small to add a segment leaves the last
    // position alone, so slow movement adds up until it counts.
    EXPECT_EQ (trail.segments[0].from, 10.0f);
    EXPECT_EQ (trail.segments[0].to, 110.0f);
    EXPECT_EQ (trail.lastPosition, 110.0f);
    EXPECT_GT (image.getPixelAt (60, 10).getAlpha(), 0) << "the trail covers the travelled stretch";

    // The segment was added at 1000. It is still alive at an age of 350 ms and gone at 351.
    EXPECT_EQ (PellamWalkLook::paintTrail (g, trail, red, 110.0f, 0.0f, 20.0f, 1350), 1u);
    EXPECT_EQ (PellamWalkLook::paintTrail (g, trail, red, 110.0f, 0.0f, 20.0f, 1351), 0u);
}

TEST (PellamLook, WalkTrailIsBlendedOncePerPaintHoweverFarTheThumbTravelled)
{
    // Counts what reaches the renderer: image blends and filled shapes.
    struct CountingRenderer : juce::LowLevelGraphicsSoftwareRenderer
    {
        using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
        void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
        {
            ++draws;
            juce::LowLevelGraphicsSoftwareRenderer::drawImage (image, t);
        }
        void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
        {
            ++draws;
            juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
        }
        int draws = 0;
    };

    auto image = blankImage (400, 30);
    CountingRenderer renderer (image);
    juce::Graphics g (renderer);
    PellamWalkLook::SliderTrailData trail;
    trail.lastPosition = 10.0f;
    // Thirty pixels a frame: after ten frames some three hundred dots are alive.
    for (juce::uint32 frame = 1; frame <= 10; ++frame)
    {
        renderer.draws = 0;
        // The frames run from 1016 to 1160 ms, well within a segment's 350 ms, so none expires and
        // the number alive equals the frame number.
        EXPECT_EQ (PellamWalkLook::paintTrail (g, trail, juce::Colours::red, 10.0f + 30.0f * (float) frame, 2.5f, 20.0f,
                                               1000 + 16 * frame),
                   frame);
        // All live segments must reach the target in one operation. Drawing them one by one would
        // make the cost of a paint grow with the distance travelled.
        EXPECT_EQ (renderer.draws, 1) << "frame " << frame;
    }
    EXPECT_GT (image.getPixelAt (150, 12).getAlpha(), 0);
}

TEST (PellamLook, WalkSliderKeepsItsTrailOnTheSliderAndReplacesForeignData)
{
    PellamWalkLook look;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    // A value that is not a trail object. The look has to replace it instead of using it or
    // failing.
    slider.getProperties().set ("trail_data", 3);

    auto paint = [&] (float pos) {
        auto image = blankImage (220, 30);
        juce::Graphics g (image);
        look.drawLinearSlider (g, 10, 0, 200, 30, pos, 10.0f, 210.0f, juce::Slider::LinearHorizontal, slider);
    };
    paint (60.0f);
    // The slider's property set keeps the object alive, so this plain pointer stays valid as long
    // as the property is not replaced.
    auto* trail = dynamic_cast<PellamWalkLook::SliderTrailData*> (slider.getProperties()["trail_data"].getObject());
    ASSERT_NE (trail, nullptr);
    // The first paint only notes where the thumb is, at 10 + 50 * 180 / 200 = 55, since there is
    // no earlier position to draw from.
    EXPECT_TRUE (trail->segments.empty());
    EXPECT_FLOAT_EQ (trail->lastPosition, 55.0f);

    paint (160.0f);
    // The thumb moved from 55 to 145, which adds one segment to the same trail object, so the
    // second paint reused what the first one stored.
    EXPECT_EQ (trail->segments.size(), 1u);
    testing_support::flushMessages(); // the follow-up repaints run and end quietly
}
