/*
 * Implements the Pellam family of looks: flat connected buttons, pill-shaped editors, labels,
 * horizontal sliders, layered knobs and the sliders' text boxes. The constructor fills the colour
 * table from the palette, and the drawing methods read it back through findColour(), so a
 * component's own colours take precedence. Options such as two-sided sliders travel in component
 * properties. The walk variant adds a fading trail behind the slider thumb: its history is stored
 * on the slider, updated during painting, and kept moving by repaints that the paint call itself
 * requests.
 */
#include "toolkit/PellamLook.h"

#include "toolkit/PellamSliderLabelComp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tsy::gui
{
namespace
{
// These names are looked up in the properties of the component being drawn, so they must match
// what is set there. The trail entry differs from the others: the walk look writes it itself.
const juce::Identifier biPolarProperty ("knob_bi_polar");
const juce::Identifier hoverColourProperty ("hover_colour");
const juce::Identifier trailProperty ("trail_data");

constexpr float thumbDiameter = 20.0f;
constexpr float trackHeight = 10.0f;

bool isBiPolar (const juce::Component& c)
{
    // A component without the property counts as one-sided.
    return static_cast<bool> (c.getProperties().getWithDefault (biPolarProperty, false));
}

juce::Colour withEnabledAlpha (juce::Colour c, bool enabled)
{
    return scaleAlpha (c, enabled ? 1.0f : 0.5f);
}

// A rounded rectangle whose corners are square where the button is connected
// on an adjoining side; roundTop false squares the top corners as well.
juce::Path connectedShape (const juce::Button& b, juce::Rectangle<float> area, float corner, bool roundTop)
{
    // A corner is square as soon as either side meeting at it is connected: a button joined only
    // on its left loses both left corners and keeps both right ones.
    const bool left = b.isConnectedOnLeft(), right = b.isConnectedOnRight();
    const bool top = b.isConnectedOnTop(), bottom = b.isConnectedOnBottom();
    juce::Path p;
    p.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner,
                           roundTop && ! (left || top), roundTop && ! (right || top), ! (left || bottom),
                           ! (right || bottom));
    return p;
}

// An arc of the knob's ring between two angles.
void strokeRing (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    // The stroke spreads half its thickness to each side of the radius, so callers pass a radius
    // reduced by half the thickness to keep the ring inside the knob. Butt ends make the arc stop
    // exactly at its angles.
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Rectangle<float> centredSquare (float cx, float cy, float side)
{
    // Callers subtract border widths from the side, and a negative result becomes an empty square
    // at the centre.
    side = juce::jmax (0.0f, side);
    return { cx - side * 0.5f, cy - side * 0.5f, side, side };
}

juce::Colour greyWithBrightness (juce::Colour c, float brightness)
{
    // Removing the saturation leaves a pure grey, so of the colour passed in only the alpha still
    // matters.
    return c.withBrightness (brightness).withSaturation (0.0f);
}
} // namespace

juce::Colour scaleAlpha (juce::Colour c, float factor)
{
    // Under the default rounding mode halves go to the even number: 255 at factor 0.5 is 127.5 and
    // gives 128, while 101 gives 50. The limit comes before the cast because a value above 255
    // would not fit in the byte.
    const auto alpha = std::nearbyint ((float) c.getAlpha() * factor);
    return c.withAlpha ((juce::uint8) juce::jlimit (0.0f, 255.0f, alpha));
}

juce::Rectangle<float> buttonArea (const juce::Component& c)
{
    // The half-pixel inset on all sides places the edges on pixel centres: a button 100 wide
    // covers 0.5 to 99.5. A component with no size gives an empty area, not a negative one.
    return { 0.5f, 0.5f, (float) juce::jmax (c.getWidth() - 1, 0), (float) juce::jmax (c.getHeight() - 1, 0) };
}

void fillConnectedRoundedRectangle (juce::Graphics& g, const juce::Button& button, juce::Rectangle<float> area,
                                    float corner)
{
    if (! (button.isConnectedOnLeft() || button.isConnectedOnRight() || button.isConnectedOnTop()
           || button.isConnectedOnBottom()))
        g.fillRoundedRectangle (area, corner);
    else
        g.fillPath (connectedShape (button, area, corner, true));
}

PellamLook::PellamLook()
{
    // Fitted text is never squeezed sideways; this holds for the whole process.
    // Looks are built on host threads while the message thread draws with
    // this setting, so it is written only the once it changes.
    if (juce::Font::getDefaultMinimumHorizontalScaleFactor() != 1.0f)
        juce::Font::setDefaultMinimumHorizontalScaleFactor (1.0f);
    // The palette must be filled before the table below reads its entries.
    applyPalette();

    // Fully transparent, so whatever uses it paints nothing. The text editor colours are all set
    // to it, which is why createPellamSliderTextBox gives its label editor colours of its own.
    const auto none = juce::Colour (0x00ffffff);
    const std::pair<int, juce::Colour> colours[] = {
        { juce::ResizableWindow::backgroundColourId, palette.get (0) },
        { juce::Slider::backgroundColourId, palette.get (1) },
        { juce::Slider::thumbColourId, palette.get (18) },
        { juce::Slider::trackColourId, palette.get (14) },
        { juce::Slider::rotarySliderOutlineColourId, palette.get (28) },
        { juce::Slider::rotarySliderFillColourId, palette.get (14) },
        { juce::Slider::textBoxTextColourId, palette.get (19) },
        { juce::Slider::textBoxBackgroundColourId, palette.get (3) },
        { juce::ComboBox::backgroundColourId, palette.get (1) },
        { juce::ComboBox::buttonColourId, palette.get (19) },
        { juce::ComboBox::arrowColourId, palette.get (6) },
        { juce::ComboBox::outlineColourId, none },
        { juce::TextEditor::backgroundColourId, none },
        { juce::TextEditor::textColourId, none },
        { juce::TextEditor::highlightColourId, none },
        { juce::TextEditor::highlightedTextColourId, none },
        { juce::TextEditor::outlineColourId, none },
        { juce::TextEditor::focusedOutlineColourId, none },
        { juce::TextEditor::shadowColourId, none },
        { juce::TextButton::buttonColourId, palette.get (27) },
        { juce::TextButton::buttonOnColourId, palette.get (3) },
        { juce::TextButton::textColourOffId, palette.get (4) },
        { juce::TextButton::textColourOnId, palette.get (22) },
    };
    for (const auto& [id, colour] : colours)
        setColour (id, colour);
}

Look::Sizes PellamLook::getSizes() const
{
    // The values are matched to the members of Look::Sizes by position, so a change in the order
    // or number of those members must be repeated here.
    return { 5, 15, 25, 25, 1, 60, 25, 2, 8, 16.0f, 5.0f, 0.035f };
}

juce::Rectangle<int> PellamLook::getMetricsRectangle() const
{
    return { 0, 0, 6, 4 };
}

// Draws the body as one shape and a 5-pixel bar along its bottom edge. JUCE's highlighted and
// pressed flags are ignored; hover is read from the mouse position, and pressing changes nothing
// here.
void PellamLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                       bool, bool)
{
    const auto sizes = getSizes();
    const bool enabled = button.isEnabled();
    // The bar borrows the combo box outline colours. The constructor makes the normal one
    // transparent, so an untoggled button shows no bar unless it has its own colour for that id.
    auto outline = withEnabledAlpha (button.findColour (button.getToggleState() ? juce::ComboBox::focusedOutlineColourId
                                                                                 : juce::ComboBox::outlineColourId),
                                     enabled);
    auto fill = withEnabledAlpha (backgroundColour, enabled);

    // Hover shows even where JUCE does not flag the button as highlighted.
    if (button.isMouseOver (false))
    {
        outline = outline.brighter (sizes.highlightAmount);
        fill = fill.brighter (sizes.highlightAmount);
    }

    const auto area = buttonArea (button);
    g.setColour (fill);
    fillConnectedRoundedRectangle (g, button, area, sizes.cornerSize);

    // The bottom bar carries the toggle state.
    g.setColour (outline);
    // The bar ends level with the body: for a height of 30 it runs from 24.5 to 29.5. Its top
    // corners are square so that it meets the body in a straight line, and the bottom ones follow
    // the connected sides.
    g.fillPath (connectedShape (button, { 0.5f, (float) button.getHeight() - 5.5f, area.getWidth(), 5.0f },
                                sizes.cornerSize, false));
}

void PellamLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getLookFont (getSizes().textHeight, {}, 0.04f);
    g.setFont (font);
    g.setColour (withEnabledAlpha (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                              : juce::TextButton::textColourOffId),
                                   button.isEnabled()));

    const int w = button.getWidth(), h = button.getHeight();
    const int corner = juce::jmin (w, h) / 2;
    const int fh = juce::roundToInt (font.getHeight() * 0.6f);
    // The side margin grows with the button but stops at 60% of the font height. For 100 by 30 and
    // a font height of 16, corner is 15 and the limit 10, so a free side gets 9 and a connected
    // side 5.
    const int left = juce::jmin (fh, button.isConnectedOnLeft() ? 2 + corner / 4 : 2 + corner / 2);
    const int right = juce::jmin (fh, button.isConnectedOnRight() ? 2 + corner / 4 : 2 + corner / 2);
    const int textWidth = w - left - right;
    if (textWidth <= 0)
        return;

    // The vertical margin is 30% of the height up to 4 pixels: a height of 10 gives 3, and 30
    // gives 4, leaving 22 for the text.
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) h * 0.3f));
    g.drawText (button.getButtonText(),
                juce::Rectangle<float> ((float) left, (float) yIndent, (float) textWidth, (float) (h - 2 * yIndent)),
                juce::Justification::centred, true);
}

void PellamLook::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    // Other styles show the drawable alone.
    if (button.getStyle() == juce::DrawableButton::ImageAboveTextLabel)
        juce::LookAndFeel_V4::drawDrawableButton (g, button, false, false);
}

void PellamLook::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // Half the height as corner size gives the editor fully round ends at whatever height it has.
    g.fillRoundedRectangle (editor.getLocalBounds().toFloat(), (float) editor.getHeight() * 0.5f);
}

// Fills the background, draws the text unless an editor covers it, and ends with a one-pixel
// outline. The outline uses the last colour set, so the branches must finish by choosing it.
void PellamLook::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setColour (label.findColour (juce::Label::backgroundColourId));
    g.fillAll();

    if (label.isBeingEdited())
    {
        if (label.isEnabled())
            g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    else
    {
        const bool enabled = label.isEnabled();
        auto text = label.findColour (juce::Label::textColourId);
        // The property holds the ARGB value as a signed integer, in which an opaque colour is
        // negative; the cast to unsigned restores its bits. The colour applies while the pointer
        // is over the label itself and still fades when the label is disabled.
        if (label.getProperties().contains (hoverColourProperty) && label.isMouseOver (false))
            text = juce::Colour ((juce::uint32) static_cast<int> (label.getProperties()[hoverColourProperty]));

        g.setFont (label.getFont());
        g.setColour (withEnabledAlpha (text, enabled));
        // A text too long for the label ends in an ellipsis instead of being
        // cut off in the middle of a word.
        g.drawText (label.getText(), getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()),
                    label.getJustificationType(), true);
        g.setColour (withEnabledAlpha (label.findColour (juce::Label::outlineColourId), enabled));
    }

    g.drawRect (label.getLocalBounds().toFloat(), 1.0f);
}

// True for a single-value horizontal slider that is not a bar. Both linear drawing methods use
// this test to decide whether to draw the slider themselves or pass it to their base class.
bool PellamLook::isPlainHorizontal (const juce::Slider& slider, juce::Slider::SliderStyle style)
{
    return slider.isHorizontal() && ! slider.isBar() && style != juce::Slider::TwoValueHorizontal
           && style != juce::Slider::ThreeValueHorizontal && style != juce::Slider::TwoValueVertical
           && style != juce::Slider::ThreeValueVertical;
}

// Squeezes the position, which runs over the full width, into the range the thumb can occupy
// without leaving the track. With x = 0, width 200 and a thumb of 20, positions 0, 100 and 200
// give left edges 0, 90 and 180. A width of zero returns x and avoids dividing by it.
float PellamLook::thumbLeft (int x, int width, float sliderPos, float thumbSize)
{
    return width > 0 ? (float) x + (sliderPos - (float) x) * ((float) width - thumbSize) / (float) width : (float) x;
}

void PellamLook::drawThumbRing (juce::Graphics& g, juce::Slider& slider, float tx, float top, float thumbSize)
{
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillEllipse (tx, top, thumbSize, thumbSize);
    // The ring is 3 pixels thick: a 20-pixel thumb has a 14-pixel centre in the background colour,
    // and a thumb under 6 pixels gets no centre.
    const auto inner = juce::jmax (0.0f, thumbSize - 6.0f);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillEllipse (tx + 3.0f, top + 3.0f, inner, inner);
}

void PellamLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                   juce::Slider& slider)
{
    if (! isPlainHorizontal (slider, style))
    {
        Look::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto thumb = (float) getSliderThumbRadius (slider);
    const auto cy = (float) y + (float) height / 2.0f;
    const auto barTop = cy - trackHeight * 0.5f;

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRoundedRectangle ((float) x, barTop, (float) width, trackHeight, 5.0f);

    const auto tx = thumbLeft (x, width, sliderPos, thumb);
    const auto h = thumb / 2.0f;

    // A one-sided track is filled from the left end to the middle of the thumb.
    float from = (float) x, to = tx + h;
    if (isBiPolar (slider))
    {
        const auto mid = (float) x + (float) width / 2.0f;
        // A two-sided track is filled between its middle and the thumb. At width 200, position 150
        // puts the thumb at 135 and fills 100 to 145. At the centre position the thumb sits at 90
        // and hides the short fill from 90 to 100.
        from = tx > mid ? mid : tx;
        to = tx > mid ? tx + h : mid;
    }
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillRoundedRectangle (from, barTop, to - from, trackHeight, 5.0f);

    drawThumbRing (g, slider, tx, cy - h, thumb);
}

int PellamLook::getSliderThumbRadius (juce::Slider&)
{
    // The value is the thumb's full diameter, and drawLinearSlider uses it as such.
    // getSliderLayout does not inset the slider by it; thumbLeft keeps the thumb inside instead.
    return (int) thumbDiameter;
}

// Builds the knob from back to front: shadow, empty ring, value ring, rim, body, dark border, cap,
// highlight and pointer. All sizes are fractions of l, the side of the largest centred square, so
// the knob scales as a whole. For l = 90 the ring is 7.5 thick, the rim 66 across and the cap 48.
void PellamLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto gap = (float) getSizes().gap;
    const auto availW = (float) width - 2.0f * gap;
    const auto availH = (float) height - 2.0f * gap;
    const auto l = juce::jmin (availW, availH);
    // Without room inside the gaps nothing is drawn, so the steps below can rely on a positive
    // size.
    if (l <= 0.0f)
        return;

    const auto left = (float) x + gap + (availW - l) / 2.0f;
    const auto top = (float) y + gap + (availH - l) / 2.0f;
    const auto r = l / 2.0f;
    const auto cx = left + r, cy = top + r;

    const auto thumb = slider.findColour (juce::Slider::thumbColourId);
    // sliderPos is the proportion from 0 to 1, so the angle moves evenly between the two ends. The
    // value ring and the pointer share it and therefore agree.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // Shadow under the whole knob.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x80000000), cx, cy, juce::Colours::transparentBlack, cx,
                                             top, true));
    // The gradient is radial and fades out at the square's edge, so filling the whole square
    // leaves no visible corners.
    g.fillRect (juce::Rectangle<float> (left, top, l, l));

    const auto k = l / 12.0f;
    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    strokeRing (g, cx, cy, r - k / 2.0f, rotaryStartAngle, rotaryEndAngle, k);

    // A disabled knob shows the empty ring without its value; the pointer is still drawn at the
    // end.
    if (slider.isEnabled())
    {
        auto from = rotaryStartAngle, to = angle;
        if (isBiPolar (slider))
        {
            const auto mid = rotaryStartAngle + 0.5f * (rotaryEndAngle - rotaryStartAngle);
            // The arc has to run from the smaller to the larger angle, so the ends are put in
            // order: below the middle it goes from the value to the middle, above it the other way
            // round.
            from = juce::jmin (mid, angle);
            to = juce::jmax (mid, angle);
        }
        g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
        strokeRing (g, cx, cy, r - k / 2.0f, from, to, k);
    }

    // Rim: a faint light edge at the bottom of the knob.
    const auto rim = centredSquare (cx, cy, l * 11.0f / 15.0f);
    {
        juce::ColourGradient grad (juce::Colours::transparentBlack, cx, rim.getY(), juce::Colour (0x33ffffff), cx,
                                   rim.getBottom(), false);
        // The extra stop keeps the top fifth or so fully clear, and from there the light grows
        // towards the bottom edge.
        grad.addColour (0.19, juce::Colours::transparentBlack);
        g.setGradientFill (grad);
        g.fillEllipse (rim);
    }

    const auto f = l / 60.0f;
    const auto body = centredSquare (cx, cy, rim.getWidth() - 2.0f * f);
    {
        const auto dark = greyWithBrightness (thumb, 0.11f);
        juce::ColourGradient grad (greyWithBrightness (thumb, 0.45f), cx, body.getY(), dark, cx, body.getBottom(),
                                   false);
        // The body reaches its dark tone at 61% of its height and keeps it from there down, so the
        // shading is confined to the upper part.
        grad.addColour (0.61, dark);
        g.setGradientFill (grad);
        g.fillEllipse (body);
    }

    const auto border = centredSquare (cx, cy, rim.getWidth() - 3.0f * f);
    g.setColour (juce::Colours::black);
    g.drawEllipse (border, f);

    const auto cap = centredSquare (cx, cy, l * 8.0f / 15.0f);
    g.setGradientFill (juce::ColourGradient (thumb.brighter (0.11f), cx, cy, thumb, cx, cap.getY(), true));
    g.fillEllipse (cap);

    const auto highlight = centredSquare (cx, cy, cap.getWidth() - f);
    // This gradient is linear, running up from the centre to the top. Below its start it stays
    // transparent, so just the upper half of the ring catches light.
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0x00ffffff), cx, cy, juce::Colour (0x4cffffff), cx, highlight.getY(), false));
    {
        juce::Path ring;
        ring.addEllipse (highlight);
        g.strokePath (ring, juce::PathStrokeType (f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // Restores the clip region when the method returns, so the circular clip set below does not
    // reach later drawing.
    const juce::Graphics::ScopedSaveState state (g);
    const auto clip = centredSquare (cx, cy, cap.getWidth() - 2.0f * f);
    juce::Path clipPath;
    clipPath.addEllipse (clip);
    g.reduceClipRegion (clipPath);

    const auto pointerWidth = 0.038333334f * l;
    juce::Path pointer;
    // The pointer is laid out at the top of the cap and then turned about the centre, which works
    // because knob angles count clockwise from the top. Its flat outer end would stick out past
    // the circle at the corners, and the clip trims it.
    pointer.addRectangle (cx - pointerWidth / 2.0f, clip.getY(), pointerWidth, 0.15f * l);
    g.setColour (palette.get (ColourPalette::pointer));
    g.fillPath (pointer, juce::AffineTransform::rotation (angle, cx, cy));
}

// Creates the value label for a slider with the colours the slider has at that moment. The label
// is returned as a plain pointer, so the caller takes ownership. The two font heights are
// separate: one goes to the label's constructor, the other sets its font.
juce::Label* PellamLook::createPellamSliderTextBox (juce::Slider& slider, float labelFontHeight, float fontHeight)
{
    auto* label = new PellamSliderLabelComp (slider.getName(), slider.getTitle(), slider.getDescription(),
                                             labelFontHeight);
    label->setJustificationType (juce::Justification::centred);
    // The label reads the slider's display options, "knob_show_value" among them.
    label->getProperties() = slider.getProperties();

    const auto style = slider.getSliderStyle();
    const bool linear = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearVertical;
    const auto text = slider.findColour (juce::Slider::textBoxTextColourId);
    const auto background = slider.findColour (juce::Slider::textBoxBackgroundColourId);
    const auto outline = slider.findColour (juce::Slider::textBoxOutlineColourId);

    label->setColour (juce::Label::textColourId, text);
    // Linear sliders get a filled box for the value, while for other styles the label stays clear
    // until its editor opens with the background set below.
    label->setColour (juce::Label::backgroundColourId, linear ? background : juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, outline);
    label->setColour (juce::TextEditor::textColourId, text);
    label->setColour (juce::TextEditor::backgroundColourId, background);
    label->setColour (juce::TextEditor::outlineColourId, outline);
    label->setColour (juce::TextEditor::highlightColourId, slider.findColour (juce::Slider::textBoxHighlightColourId));
    label->setColour (juce::TextEditor::highlightedTextColourId, slider.findColour (juce::Slider::backgroundColourId));

    label->setFont (juce::Font (getDefaultFont (fontHeight, {})));
    return label;
}

juce::Label* PellamLook::createSliderTextBox (juce::Slider& slider)
{
    return createPellamSliderTextBox (slider, 11.0f, 12.0f);
}

// Places the text box against the chosen side, centred along the other axis, and gives the slider
// what is left. A 200 by 40 slider with an 80 by 20 box on the right has the box at 120, 10 and
// keeps 120 by 40 for itself.
juce::Slider::SliderLayout PellamLook::getSliderLayout (juce::Slider& slider)
{
    const int w = slider.getWidth(), h = slider.getHeight();
    const auto position = slider.getTextBoxPosition();
    const bool sideways = position == juce::Slider::TextBoxLeft || position == juce::Slider::TextBoxRight;
    const bool stacked = position == juce::Slider::TextBoxAbove || position == juce::Slider::TextBoxBelow;
    // A box at the side leaves the slider at least 30 pixels, and one above or below leaves it 15.
    // At width 60 a box of 80 shrinks to 30; when less than the reserve is available, the box
    // shrinks to nothing.
    const int tw = juce::jmax (0, juce::jmin (slider.getTextBoxWidth(), sideways ? w - 30 : w));
    const int th = juce::jmax (0, juce::jmin (slider.getTextBoxHeight(), stacked ? h - 15 : h));

    juce::Slider::SliderLayout layout;
    layout.sliderBounds = slider.getLocalBounds();

    // A bar carries its text on itself, so the box covers the whole component and the bar is drawn
    // one pixel inside.
    if (slider.isBar())
    {
        if (position != juce::Slider::NoTextBox)
            layout.textBoxBounds = slider.getLocalBounds();
        layout.sliderBounds = layout.sliderBounds.reduced (1);
        return layout;
    }

    if (position == juce::Slider::NoTextBox)
        return layout;

    const int tx = position == juce::Slider::TextBoxLeft ? 0 : position == juce::Slider::TextBoxRight ? w - tw : (w - tw) / 2;
    const int ty = position == juce::Slider::TextBoxAbove ? 0 : position == juce::Slider::TextBoxBelow ? h - th : (h - th) / 2;
    layout.textBoxBounds = { tx, ty, tw, th };

    // The slider loses a full strip on the box's side, including the parts of the strip that the
    // centred box does not cover.
    switch (position)
    {
        case juce::Slider::TextBoxLeft:  layout.sliderBounds.removeFromLeft (tw); break;
        case juce::Slider::TextBoxRight: layout.sliderBounds.removeFromRight (tw); break;
        case juce::Slider::TextBoxAbove: layout.sliderBounds.removeFromTop (th); break;
        case juce::Slider::TextBoxBelow: layout.sliderBounds.removeFromBottom (th); break;
        case juce::Slider::NoTextBox:    break;
    }
    return layout;
}

// Paints just a background, visible while highlighted, and a separator line down the left edge.
// The image needs no drawing here because DrawableButton shows it as a child component.
void PellamHeaderLook::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button,
                                           bool shouldDrawButtonAsHighlighted, bool)
{
    const auto c = palette.get (ColourPalette::darkPanel).darker (0.15f);
    g.setColour (shouldDrawButtonAsHighlighted ? c : juce::Colours::transparentBlack);
    g.fillRect (button.getLocalBounds());
    g.setColour (c);
    g.fillRect (0, 0, juce::jmax (0, getSizes().separatorWidth), button.getHeight());
}

namespace
{
using TrailSegment = PellamWalkLook::SliderTrailData::Segment;

// Calls visit (left edge, colour) for each dot of the live segments in the
// order they are stacked: one dot per pixel of travel, each segment's dots in
// the track colour at the opacity of the segment's age.
template <typename Visit>
void forEachTrailDot (const std::vector<TrailSegment>& segments, juce::Colour trackColour, juce::uint32 now, Visit&& visit)
{
    for (const auto& s : segments)
    {
        // Opacity starts at 0.4 and falls faster than the age grows: halfway through its life a
        // segment is at 0.4 * 0.5^1.8, about 0.11. The unsigned subtraction still gives the right
        // age when the millisecond counter wraps round.
        const auto life = juce::jlimit (0.0f, 1.0f, 1.0f - (float) (now - s.time) / (float) PellamWalkLook::trailLifeMs);
        const auto colour = trackColour.withAlpha (0.4f * std::pow (life, 1.8f));
        const auto travel = s.to - s.from;
        if (std::abs (travel) > 0.1f)
        {
            // Rounding up keeps the spacing at one pixel or less: a travel of 10.4 gives n = 11
            // and 12 dots about 0.95 apart. Both ends get a dot.
            const auto n = (int) std::ceil (std::abs (travel));
            for (int i = 0; i <= n; ++i)
                visit (s.from + travel * (float) i / (float) n, colour);
        }
        else
        {
            visit (s.to, colour);
        }
    }
}

// The pixel column (of a dot's square, whose left edge is one pixel left of
// the dot) and the 1/16-pixel phase of a dot whose left edge is at x.
std::pair<int, int> trailDotColumnAndPhase (float x)
{
    constexpr auto phases = PellamWalkLook::SliderTrailData::dotPhases;
    // With 16 phases, x = 3.3 becomes 53 steps, which is pixel 3 with phase 5, so the column
    // returned is 2. floor keeps the phase from going negative left of zero: x = -0.25 is -4
    // steps, pixel -1 with phase 12.
    const auto steps = juce::roundToInt (x * (float) phases);
    const auto column = (int) std::floor ((float) steps / (float) phases);
    return { column - 1, steps - column * phases };
}

// Renders one dot for each phase into a small mask and stores its coverage from 0 to 1. The masks
// depend on the size and the vertical fraction, which are remembered so that the caller can tell
// when they need rebuilding.
void makeTrailDotCoverage (PellamWalkLook::SliderTrailData& trail, float size, float fraction)
{
    constexpr auto phases = PellamWalkLook::SliderTrailData::dotPhases;
    trail.dotSize = size;
    trail.dotTop = fraction;
    // Two extra pixels hold the one-pixel margin before the dot and the shift of less than a pixel
    // after it: a size of 20 needs 22, and the largest shift of 15/16 ends at 21.94.
    trail.dotSide = (int) std::ceil (size) + 2;
    const auto side = trail.dotSide;
    for (int phase = 0; phase < phases; ++phase)
    {
        juce::Image dot (juce::Image::SingleChannel, side, side, true, juce::SoftwareImageType());
        {
            juce::Graphics g (dot);
            g.setColour (juce::Colours::white);
            g.fillEllipse (1.0f + (float) phase / (float) phases, 1.0f + fraction, size, size);
        }
        auto& coverage = trail.dotCoverage[(size_t) phase];
        coverage.resize ((size_t) (side * side));
        const juce::Image::BitmapData pixels (dot, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                coverage[(size_t) (y * side + x)] = (float) *pixels.getPixelPointer (x, y) / 255.0f;
    }
}

// Stacking dots of one colour leaves that colour at an opacity of one minus
// the product of what each dot lets through; the trail's box is worked out
// that way and blended once, instead of once per dot.
void paintStackedTrailDots (juce::Graphics& g, PellamWalkLook::SliderTrailData& trail, juce::Colour trackColour,
                            float top, float size, juce::uint32 now)
{
    const auto row = std::floor (top);
    // The masks are rebuilt when the size or the fraction of the top edge differs from the last
    // paint, or when there are none yet. A thumb moving sideways keeps using the same set.
    if (! juce::exactlyEqual (size, trail.dotSize) || ! juce::exactlyEqual (top - row, trail.dotTop) || trail.dotSide == 0)
        makeTrailDotCoverage (trail, size, top - row);

    const auto side = trail.dotSide;
    int left = std::numeric_limits<int>::max(), right = std::numeric_limits<int>::min();
    // Dots lie between the ends of their segment, so looking at the ends is enough to find the box
    // that holds the whole trail.
    for (const auto& s : trail.segments)
        for (const auto x : { s.from, s.to })
        {
            const auto column = trailDotColumnAndPhase (x).first;
            left = juce::jmin (left, column);
            right = juce::jmax (right, column + side);
        }
    const auto w = right - left;
    if (w <= 0)
        return;

    auto& light = trail.transmittance;
    // Starts at 1, meaning that everything shows through. The dots multiply it down: two full dots
    // of opacity 0.4 and 0.2 leave 0.6 * 0.8 = 0.48, which makes a combined opacity of 0.52.
    light.assign ((size_t) (w * side), 1.0f);
    forEachTrailDot (trail.segments, trackColour, now, [&] (float x, juce::Colour colour)
    {
        const auto [column, phase] = trailDotColumnAndPhase (x);
        const auto opacity = (float) colour.getAlpha() / 255.0f;
        const auto* coverage = trail.dotCoverage[(size_t) phase].data();
        for (int y = 0; y < side; ++y)
        {
            // The dot's column is absolute, and subtracting left turns it into an index inside the
            // box.
            auto* through = light.data() + y * w + (column - left);
            const auto* covered = coverage + y * side;
            for (int i = 0; i < side; ++i)
                through[i] *= 1.0f - opacity * covered[i];
        }
    });

    // The image is kept between paints and replaced only when it is too small. Its width is
    // rounded up to a multiple of 64, so 130 gives 192 and a slowly growing trail does not
    // allocate each time. It needs no clearing because the part in use is fully overwritten below.
    if (trail.composite.isNull() || trail.composite.getWidth() < w || trail.composite.getHeight() < side)
        trail.composite = juce::Image (juce::Image::ARGB, (w + 63) / 64 * 64, side, false, juce::SoftwareImageType());
    {
        const juce::Image::BitmapData pixels (trail.composite, 0, 0, w, side, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto alpha = (juce::uint32) juce::roundToInt ((1.0f - light[(size_t) (y * w + x)]) * 255.0f);
                // PixelARGB stores colours already multiplied by alpha. Adding 127 before the
                // division rounds to the nearest value: 200 at alpha 128 gives 100.
                const auto premultiplied = [alpha] (juce::uint8 c) { return (juce::uint8) ((c * alpha + 127) / 255); };
                reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))
                    ->setARGB ((juce::uint8) alpha, premultiplied (trackColour.getRed()), premultiplied (trackColour.getGreen()),
                               premultiplied (trackColour.getBlue()));
            }
    }

    // The image carries the opacity; the context's colour would scale it again.
    g.setColour (trackColour.withAlpha (1.0f));
    // The image may be larger than this trail, so just the part written now is drawn. The row
    // moves up by one for the masks' top margin; left already includes the side margin.
    g.drawImageAt (trail.composite.getClippedImage ({ 0, 0, w, side }), left, (int) row - 1);
}
} // namespace

// Ages and extends the trail, paints it, and returns how many segments are still live, which the
// caller uses to decide on another repaint. Old segments go first, so a trail whose thumb rests
// ends up empty and returns 0.
size_t PellamWalkLook::paintTrail (juce::Graphics& g, SliderTrailData& trail, juce::Colour trackColour, float tx,
                                   float top, float thumbSize, juce::uint32 now)
{
    auto& segments = trail.segments;
    segments.erase (std::remove_if (segments.begin(), segments.end(),
                                    [now] (const auto& s) { return now - s.time > trailLifeMs; }),
                    segments.end());

    // The last position moves only when a segment is added, so slow movement is not lost: two
    // steps of 0.3 add nothing at first and then one segment of 0.6.
    if (std::abs (tx - trail.lastPosition) > 0.5f)
    {
        segments.push_back ({ trail.lastPosition, tx, now });
        trail.lastPosition = tx;
    }

    if (segments.empty())
        return 0;

    // The stacked image is worked out on pixels; where the context scales
    // them, each dot is filled as an ellipse at the context's resolution.
    if (! juce::exactlyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f) || thumbSize <= 0.0f)
        forEachTrailDot (segments, trackColour, now, [&g, top, thumbSize] (float x, juce::Colour colour)
        {
            g.setColour (colour);
            g.fillEllipse (x, top, thumbSize, thumbSize);
        });
    else
        paintStackedTrailDots (g, trail, trackColour, top, thumbSize, now);
    return segments.size();
}

// Draws a track as tall as the thumb, then the trail, then the thumb ring on top. Painting also
// updates the trail stored on the slider, so the thumb's path is sampled once per paint.
void PellamWalkLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                       juce::Slider& slider)
{
    if (! isPlainHorizontal (slider, style))
    {
        PellamLook::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto top = (float) y + (float) height / 2.0f - thumbDiameter / 2.0f;
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRoundedRectangle ((float) x, top, (float) width, thumbDiameter, thumbDiameter / 2.0f);

    const auto tx = thumbLeft (x, width, sliderPos, thumbDiameter);

    auto* trail = dynamic_cast<SliderTrailData*> (slider.getProperties()[trailProperty].getObject());
    if (trail == nullptr)
    {
        trail = new SliderTrailData();
        // Starting at the current position keeps the first paint from drawing a streak from some
        // other place.
        trail->lastPosition = tx;
        // The slider's property holds a counted reference to the trail, so the history lives with
        // the slider and not with the look, which may serve several sliders.
        slider.getProperties().set (trailProperty, juce::var (trail));
    }

    const auto live = paintTrail (g, *trail, slider.findColour (juce::Slider::trackColourId), tx, top, thumbDiameter,
                                  juce::Time::getMillisecondCounter());

    // Keep repainting while the trail fades; the chain ends with the last segment.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        live > 0 && mm != nullptr && ! mm->hasStopMessageBeenSent())
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Slider> (&slider)] {
            if (safe != nullptr)
                safe->repaint();
        });

    drawThumbRing (g, slider, tx, top, thumbDiameter);
}

juce::Label* PellamWalkLook::createSliderTextBox (juce::Slider& slider)
{
    return createPellamSliderTextBox (slider, 16.0f, 16.0f);
}

void PellamNormalTextEditorLook::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // The corner is a fixed 5 pixels here, so tall editors keep an almost rectangular shape
    // instead of the round ends of PellamLook.
    g.fillRoundedRectangle (editor.getLocalBounds().toFloat(), 5.0f);
}
} // namespace tsy::gui
