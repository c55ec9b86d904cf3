/*
 * Paints rotary and linear sliders and decides where a slider's track and text box go. The layout
 * step splits the component first, and JUCE then hands the slider area and the current value
 * positions to the painters. Linear sliders are painted background first, then track, then thumb,
 * so later layers cover earlier ones. The text box is a label that makes its editor on demand and
 * copies its own colours to it, which is why editor colours are set on the label. The painters
 * read enabled, focus and mouse state straight from the slider and store nothing between calls.
 */
#include "toolkit/Look.h"

namespace tsy
{
namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;

// Scales the three colour channels and leaves alpha alone: with the 1 / 1.4 used for a disabled
// rotary, a channel of 0.7 becomes 0.5 and the opacity stays.
juce::Colour scaledRgb (juce::Colour c, float factor)
{
    return juce::Colour::fromFloatRGBA (c.getFloatRed() * factor, c.getFloatGreen() * factor,
                                        c.getFloatBlue() * factor, c.getFloatAlpha());
}

bool isVerticalStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical
           || style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical;
}

bool isBarStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
}

// Keyboard focus saturates the thumb; pressing and hovering tint it towards
// the contrasting end so that it reads on light and dark themes alike.
juce::Colour interactiveColour (juce::Colour base, const juce::Slider& slider)
{
    auto c = base.withMultipliedSaturation (slider.hasKeyboardFocus (false) ? 1.3f : 0.9f);
    // Pressing has to be tested first, because isMouseOverOrDragging is also true during a drag
    // and would return the weaker tint.
    if (slider.isMouseButtonDown())
        return c.contrasting (0.2f);
    if (slider.isMouseOverOrDragging())
        return c.contrasting (0.1f);
    return c;
}

// Eight-lobed knob: a square with bulging sides, and the same square turned by 45 degrees.
juce::Path knobShape (float cx, float cy, float k, float bulge, float angle)
{
    const auto h = k * 0.5f;
    juce::Path square;
    square.startNewSubPath (cx - h, cy - h);
    // The control point lies a full bulge beyond the side, but a quadratic curve gets only halfway
    // to it, so a bulge of 6 pushes the middle of the side out by 3.
    square.quadraticTo (cx, cy - h - bulge, cx + h, cy - h);
    square.quadraticTo (cx + h + bulge, cy, cx + h, cy + h);
    square.quadraticTo (cx, cy + h + bulge, cx - h, cy + h);
    square.quadraticTo (cx - h - bulge, cy, cx - h, cy - h);
    square.closeSubPath();
    square.applyTransform (juce::AffineTransform::rotation (angle, cx, cy));

    juce::Path knob (square);
    knob.addPath (square, juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.25f, cx, cy));
    return knob;
}
} // namespace

// Draws a compact knob up to 60 pixels and above that a full dial with disc, ring, ticks, shadow
// and range labels, from back to front. The angle is interpolated between the two limits and runs
// clockwise from twelve o'clock: limits of 1 and 5 radians with a sliderPos of 0.25 give 2.
void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                             float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto outline = findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto fill = findColour (juce::Slider::rotarySliderFillColourId);
    const auto thumb = findColour (juce::Slider::thumbColourId);
    auto track = findColour (juce::Slider::trackColourId);

    const int size = juce::jmin (width, height);
    const bool compact = size <= 60;
    const auto fsize = (float) size;
    const auto cx = (float) x + (float) width * 0.5f;
    const auto cy = (float) y + (float) height * 0.5f;
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    const auto k = (compact ? 0.6f : 0.35f) * fsize;
    const auto d = (compact ? 1.0f : 0.7f) * fsize;
    const auto bulge = compact ? 2.0f : 6.0f;
    const bool enabled = slider.isEnabled();

    if (! enabled)
        track = scaledRgb (track, 1.0f / 1.4f);

    if (! compact)
    {
        g.setGradientFill (juce::ColourGradient (outline, cx - d * 0.5f, cy - d * 0.5f,
                                                 outline.darker (0.8f), cx, cy, false));
        g.fillEllipse (cx - d * 0.5f, cy - d * 0.5f, d, d);

        juce::Path band;
        band.addCentredArc (cx, cy, 0.45f * fsize, 0.45f * fsize, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
        // The inner arc runs backwards and continues the same sub-path, so closing it yields one
        // band with straight ends and not two separate arcs.
        band.addCentredArc (cx, cy, 0.4f * fsize, 0.4f * fsize, 0.0f, rotaryEndAngle, rotaryStartAngle, false);
        band.closeSubPath();
        g.setColour (track);
        g.strokePath (band, juce::PathStrokeType (1.0f));

        {
            const juce::Graphics::ScopedSaveState state (g);
            // The ticks are lines from the centre, and this clip leaves only their outer ends
            // visible. The saved state lifts the clip afterwards, or the knob would be cut off
            // too.
            g.reduceClipRegion (band);
            juce::Path ticks;
            const auto step = (rotaryEndAngle - rotaryStartAngle) / 10.0f;
            const auto r = 0.45f * fsize;
            // The step check matters when start and end angles are equal: the step is then 0 and t
            // would never pass the limit. Slider angles start at twelve o'clock but cos and sin at
            // three, hence the subtraction of halfPi.
            for (auto t = rotaryStartAngle + step; step > 0.0f && t <= rotaryEndAngle; t += step)
                ticks.addLineSegment ({ cx, cy, cx + r * std::cos (t - halfPi), cy + r * std::sin (t - halfPi) }, 1.0f);
            g.strokePath (ticks, juce::PathStrokeType (1.0f));
        }
    }

    const auto knob = knobShape (cx, cy, k, bulge, angle);

    if (! compact)
    {
        const int offset = ((int) (d * 0.5f)) / 4;
        juce::DropShadow (juce::Colours::black, 20, { offset, offset }).drawForPath (g, knob);
    }

    g.setColour (fill);
    g.fillPath (knob);

    if (enabled)
    {
        juce::Path pointer;
        if (compact)
        {
            pointer.addRoundedRectangle (cx - 2.0f, cy - 0.65f * k, 4.0f, 0.65f * k, 2.0f);
            g.setColour (outline);
        }
        else
        {
            const auto h = juce::jlimit (2.0f, 40.0f, d / 10.0f) * 0.5f;
            // Drawn pointing straight up, then turned by the value angle about the centre. At size
            // 100 the tip is 35 from the centre and the base 26.25, just past the knob's corners
            // at about 24.7, so the pointer stays clear of the knob.
            pointer.addTriangle (cx, cy - d * 0.5f, cx - h, cy - 0.75f * d * 0.5f, cx + h, cy - 0.75f * d * 0.5f);
            g.setColour (thumb);
        }
        g.fillPath (pointer, juce::AffineTransform::rotation (angle, cx, cy));
    }

    if (compact)
        return;

    const auto r = k * 0.5f + (float) getSizes().gap;
    auto minText = slider.getTextFromValue (slider.getMinimum());
    auto maxText = slider.getTextFromValue (slider.getMaximum());
    // Width left of the knob for one label, used on the right as well. For a dial 200 square at x
    // = 0 with a gap of 5, r is 35 + 5 = 40 and room is 60.
    const int room = juce::roundToInt (cx - r) - x;

    juce::Font font (getDefaultFont (12.0f, {}));
    bool fits = false;
    for (const auto h : { 25.0f, 18.0f, 15.0f, 12.0f })
    {
        font = juce::Font (getDefaultFont (h, {}));
        // The fixed sample sets the font size, so the actual range texts are not measured. Sizes
        // go from large to small. If none fits, the font stays at 12 and spaces are dropped from
        // both labels to save width.
        if (juce::GlyphArrangement::getStringWidthInt (font, "xx.xx xx") <= room)
        {
            fits = true;
            break;
        }
    }
    if (! fits)
    {
        minText = minText.removeCharacters (" ");
        maxText = maxText.removeCharacters (" ");
    }

    const int top = (int) (cy + r);
    const int labelHeight = y + height - top;
    g.setColour (track);
    g.setFont (font);
    g.drawFittedText (minText, { x, top, room, labelHeight }, juce::Justification::left, 1);
    g.drawFittedText (maxText, { (int) (cx + r), top, room, labelHeight }, juce::Justification::right, 1);
}

juce::Label* Look::createSliderTextBox (juce::Slider& slider)
{
    // The caller takes ownership. TextEditor colour ids are set on this label because
    // createSliderLabelEditor copies explicitly set colours to the editor; an id left out here
    // would not reach it.
    auto* label = new tsy::SliderLabelComp (slider.getName(), slider.getTitle(), slider.getDescription());
    label->setJustificationType (juce::Justification::centred);
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);

    label->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::Label::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    label->setColour (juce::TextEditor::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    label->setColour (juce::TextEditor::backgroundColourId, slider.findColour (juce::Slider::textBoxBackgroundColourId));
    label->setColour (juce::TextEditor::highlightColourId, slider.findColour (juce::Slider::textBoxHighlightColourId));
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    return label;
}

juce::Slider::SliderLayout Look::getSliderLayout (juce::Slider& slider)
{
    const int w = slider.getWidth();
    const int h = slider.getHeight();
    const auto position = slider.getTextBoxPosition();
    const auto style = slider.getSliderStyle();
    const bool sideways = position == juce::Slider::TextBoxLeft || position == juce::Slider::TextBoxRight;

    // Keeps 30 pixels of width for the slider when the text box is beside it, or 15 of height when
    // it is not. Beside the slider, a box asking for 80 gets 80 at a width of 200, 70 at 100 and 0
    // at 20, where jmax stops it from going negative.
    const int tw = juce::jmax (0, juce::jmin (slider.getTextBoxWidth(), sideways ? w - 30 : w));
    const int th = juce::jmax (0, juce::jmin (slider.getTextBoxHeight(), sideways ? h : h - 15));

    juce::Slider::SliderLayout layout;
    const auto local = slider.getLocalBounds();

    if (position != juce::Slider::NoTextBox)
    {
        if (slider.isRotary())
        {
            layout.textBoxBounds = { 0, 0, tw, th };
            if (position == juce::Slider::TextBoxBelow)
                layout.textBoxBounds.setPosition (w / 2 - tw / 2, h - th - getSizes().gap);
        }
        else if (isBarStyle (style))
        {
            layout.textBoxBounds = local;
        }
        else
        {
            const int tx = position == juce::Slider::TextBoxLeft    ? 0
                           : position == juce::Slider::TextBoxRight ? w - tw
                                                                    : (w - tw) / 2;
            const int ty = position == juce::Slider::TextBoxAbove   ? 0
                           : position == juce::Slider::TextBoxBelow ? h - th
                                                                    : (h - th) / 2;
            layout.textBoxBounds = { tx, ty, tw, th };
        }
    }

    // Bars return before any text strip is cut out, because their text box lies on top of the bar
    // and both span almost the same area.
    if (isBarStyle (style))
    {
        layout.sliderBounds = local.reduced (1);
        return layout;
    }

    layout.sliderBounds = local;
    switch (position)
    {
        case juce::Slider::TextBoxLeft:  layout.sliderBounds.removeFromLeft (juce::jmin (w, tw)); break;
        case juce::Slider::TextBoxRight: layout.sliderBounds.removeFromRight (juce::jmin (w, tw)); break;
        case juce::Slider::TextBoxAbove: layout.sliderBounds.removeFromTop (juce::jmin (h, th)); break;
        case juce::Slider::TextBoxBelow: layout.sliderBounds.removeFromBottom (juce::jmin (h, th)); break;
        case juce::Slider::NoTextBox:    break;
    }
    return layout;
}

void Look::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                             float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                             juce::Slider& slider)
{
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));
    drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void Look::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float,
                                       float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    g.setColour (slider.isEnabled() ? slider.findColour (juce::Slider::trackColourId)
                                    : palette.get (ColourPalette::grey).darker (0.4f));
    if (isVerticalStyle (style))
        g.fillRect (x + (width - 2) / 2, y, 2, height);
    else
        g.fillRect (x, y + (height - 2) / 2, width, 2);
}

void Look::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                  float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                  juce::Slider& slider)
{
    // The width and height are divisors further down, so an empty area has to stop here.
    if (width < 1 || height < 1)
        return;

    const auto radius = (float) (getSliderThumbRadius (slider) - 2);
    const bool enabled = slider.isEnabled();
    const auto colour = enabled ? interactiveColour (slider.findColour (juce::Slider::thumbColourId), slider)
                                : palette.get (ColourPalette::grey).darker (0.4f);
    const auto thickness = enabled ? 0.8f : 0.3f;
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    const auto sizes = getSizes();
    const auto gap = (float) sizes.gap;
    const bool hot = slider.isMouseOverOrDragging();

    switch (style)
    {
        case juce::Slider::ThreeValueVertical:
        case juce::Slider::TwoValueVertical:
        {
            if (style == juce::Slider::ThreeValueVertical)
                drawGlassSphere (g, fx + fw * 0.5f - radius, sliderPos - radius, radius * 2.0f, colour, thickness);
            const auto sr = juce::jmin (radius, fw * 0.4f);
            // The two pointers sit on opposite sides of the centre line, so minimum and maximum
            // can still be told apart when their positions coincide. In a narrow slider jmax and
            // jmin hold them back from the edges.
            drawGlassPointer (g, juce::jmax (0.0f, fx + fw * 0.5f - radius * 2.0f), minSliderPos - radius,
                              radius * 2.0f, colour, thickness, 1);
            drawGlassPointer (g, juce::jmin (fx + fw - radius * 2.0f, fx + fw * 0.5f), maxSliderPos - sr,
                              radius * 2.0f, colour, thickness, 3);
            break;
        }
        case juce::Slider::ThreeValueHorizontal:
        case juce::Slider::TwoValueHorizontal:
        {
            if (style == juce::Slider::ThreeValueHorizontal)
                drawGlassSphere (g, sliderPos - radius, fy + fh * 0.5f - radius, radius * 2.0f, colour, thickness);
            const auto sr = juce::jmin (radius, fh * 0.4f);
            drawGlassPointer (g, minSliderPos - sr, juce::jmax (0.0f, fy + fh * 0.5f - radius * 2.0f),
                              radius * 2.0f, colour, thickness, 2);
            drawGlassPointer (g, maxSliderPos - radius, juce::jmin (fy + fh - radius * 2.0f, fy + fh * 0.5f),
                              radius * 2.0f, colour, thickness, 4);
            break;
        }
        case juce::Slider::LinearHorizontal:
        {
            // Maps the position onto a track shortened by the thumb's 16 pixel slot, so the thumb
            // stays inside at both ends. With fx = 0 and fw = 216, a position of 108 gives 100,
            // and 216 gives 200, where the slot ends exactly at 216.
            const auto x0 = fx + (sliderPos - fx) * (fw - 16.0f) / fw;
            g.setColour (colour);
            g.fillRoundedRectangle (x0 + 1.5f, fy + 1.5f, 13.0f, juce::jmax (fh - 3.0f, 0.0f), sizes.cornerSize);
            if (! enabled)
                break;
            const auto line = palette.get (ColourPalette::boxOutline);
            g.setColour (hot ? line.brighter (0.1f) : line);
            g.fillRect (juce::Rectangle<float> (x0 + 7.0f, fy + gap * 0.5f, 2.0f, fh - gap));
            break;
        }
        case juce::Slider::LinearVertical:
        {
            const auto y0 = fy + (sliderPos - fy) * (fh - 16.0f) / fh;
            g.setColour (colour);
            g.fillRoundedRectangle (fx + 1.5f, y0 + 1.5f, juce::jmax (fw - 3.0f, 0.0f), 13.0f, sizes.cornerSize);
            const auto line = palette.get (ColourPalette::nearBlack);
            g.setColour (hot ? line.brighter (0.1f) : line);
            g.fillRect (juce::Rectangle<float> (fx + gap * 0.5f, y0 + 7.0f, fw - gap, 2.0f));
            break;
        }
        default:
            break;
    }
}

// Stores the strings because the editor is created later, when editing starts, and the slider is
// not at hand then.
SliderLabelComp::SliderLabelComp (const juce::String& name, const juce::String& title, const juce::String& description)
    : juce::Label (name, {}), sliderName (name), sliderTitle (title), sliderDescription (description)
{
}

juce::TextEditor* SliderLabelComp::createEditorComponent()
{
    return createSliderLabelEditor (*this, sliderName, sliderTitle, sliderDescription);
}

juce::TextEditor* createSliderLabelEditor (juce::Label& label, const juce::String& name, const juce::String& title,
                                           const juce::String& description)
{
    auto* editor = new juce::TextEditor (name);
    editor->setTitle (title);
    editor->setDescription (description);
    editor->setJustification (juce::Justification::centred);
    // Takes the font from the label's own look, so the text keeps its appearance when editing
    // starts. The caller takes ownership of the returned editor.
    editor->applyFontToAllText (label.getLookAndFeel().getLabelFont (label));
    label.copyAllExplicitColoursTo (*editor);
    return editor;
}
} // namespace tsy
