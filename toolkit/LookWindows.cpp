/*
 * Draws scrollbars, text fields, labels, tree toggles, tooltips, progress bars, group frames,
 * bubbles, alert boxes and key-mapping buttons, and chooses the fonts for several controls. The
 * drawing methods work from the component or bounds passed in, take measurements such as the
 * corner size from getSizes(), and take colours through findColour() or from the palette. Later
 * calls paint over earlier ones, so the order of steps inside a method decides what stays visible.
 * Two helpers switch between rounded and square shapes, and the alert emblem is one path built on
 * first use and then shared.
 */
#include "toolkit/Look.h"

namespace tsy
{
namespace
{

void fillRoundedOrPlain (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    // A corner size of zero or less selects the plain rectangle, so a look can turn rounding off
    // through its sizes alone.
    if (corner > 0.0f)
        g.fillRoundedRectangle (r, corner);
    else
        g.fillRect (r);
}

// The two shapes take separate thicknesses because their strokes lie differently: a rounded
// outline is stroked along the edge, half inside and half outside r, while drawRect keeps the
// whole line inside r.
void outlineRoundedOr (juce::Graphics& g, juce::Rectangle<float> r, float corner, float thickness, float plainThickness)
{
    if (corner > 0.0f)
        g.drawRoundedRectangle (r, corner, thickness);
    else
        g.drawRect (r, plainThickness);
}

// The alert box's emblem: a fixed mark of two closed outlines, 216 by 359 units.
const juce::Path& alertEmblem()
{
    // A function-local static is built on the first call and lives until the program ends, so
    // callers may hold the returned reference. Later alert paints reuse the path instead of
    // rebuilding the curves.
    static const juce::Path emblem = []
    {
        juce::Path p;
        p.startNewSubPath (108.0f, 0.0f);
        p.cubicTo (170.0f, 70.0f, 216.0f, 150.0f, 216.0f, 225.0f);
        p.cubicTo (216.0f, 300.0f, 168.0f, 359.0f, 108.0f, 359.0f);
        p.cubicTo (48.0f, 359.0f, 0.0f, 300.0f, 0.0f, 225.0f);
        p.cubicTo (0.0f, 150.0f, 46.0f, 70.0f, 108.0f, 0.0f);
        p.closeSubPath();
        p.startNewSubPath (108.0f, 120.0f);
        p.lineTo (150.0f, 230.0f);
        p.cubicTo (150.0f, 260.0f, 132.0f, 290.0f, 108.0f, 290.0f);
        p.cubicTo (84.0f, 290.0f, 66.0f, 260.0f, 66.0f, 230.0f);
        p.closeSubPath();
        // Even-odd filling turns the inner outline into a hole whichever way the two outlines run;
        // with non-zero winding the result would depend on their directions.
        p.setUsingNonZeroWinding (false);
        return p;
    }();
    return emblem;
}
} // namespace

// ---- Fonts ----

juce::Font Look::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The text takes 60% of the button's height until it reaches the look's text height: a
    // 20-pixel button asks for 12, and a tall button stops growing at textHeight.
    return juce::Font (getDefaultFont (juce::jmin (0.6f * (float) buttonHeight, getSizes().textHeight), {}));
}

juce::Font Look::getAlertWindowTitleFont() { return juce::Font (getDefaultFont (18.0f, "Bold")); }
juce::Font Look::getAlertWindowMessageFont() { return juce::Font (getDefaultFont (getSizes().textHeight, {})); }
juce::Font Look::getAlertWindowFont() { return juce::Font (getDefaultFont (15.0f, {})); }
juce::Font Look::getPopupMenuFont() { return juce::Font (getDefaultFont (15.0f, {})); }

juce::Font Look::getComboBoxFont (juce::ComboBox& box)
{
    // The cap takes over at about 17 pixels of box height: 16 gives 13.6, while 17 would give
    // 14.45 and is held at 14.
    return juce::Font (getDefaultFont (juce::jmin (0.85f * (float) box.getHeight(), 14.0f), {}));
}

juce::Font Look::getTabButtonFont (juce::TabBarButton&, float height)
{
    return juce::Font (getDefaultFont (0.6f * height, {}));
}

// ---- Scrollbars ----

int Look::getDefaultScrollbarWidth()
{
    return getSizes().scrollbarWidth;
}

void Look::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                          bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool)
{
    // The thumb's start and size run along the bar's long axis, and the other two values span its
    // full thickness. A vertical bar therefore ignores y and height here, and a horizontal one
    // ignores x and width.
    const auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                           : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);
    auto colour = bar.findColour (juce::ScrollBar::thumbColourId);
    if (isMouseOver)
        colour = colour.brighter (0.2f);

    g.setColour (colour);
    // One pixel is taken off all round so that the thumb does not touch the edges of the track.
    g.fillRoundedRectangle (thumb.reduced (1).toFloat(), getSizes().cornerSize);
}

// ---- Text editors and labels ----

void Look::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    fillRoundedOrPlain (g, editor.getLocalBounds().toFloat(), getSizes().cornerSize);
}

void Look::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A disabled editor gets no outline at all, only the background filled by
    // fillTextEditorBackground.
    if (! editor.isEnabled())
        return;

    const auto s = getSizes();
    // Focus held by a child of the editor counts too. A read-only editor keeps the normal outline
    // even with the focus, since typing would not change it.
    const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    outlineRoundedOr (g, { 0.0f, 0.0f, (float) width, (float) height }, s.cornerSize, (float) s.outlineThickness,
                      (float) s.outlineThickness);
}

void Look::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto s = getSizes();
    const auto bounds = label.getLocalBounds().toFloat();

    g.setColour (label.findColour (juce::Label::backgroundColourId));
    fillRoundedOrPlain (g, bounds, s.cornerSize);

    // While the label is being edited its text is left out, because the text editor placed over it
    // shows the text. Both branches also choose the colour for the outline at the end; a disabled
    // label in editing sets none, so its outline keeps the background colour used for the fill.
    if (! label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // The number of lines is how many whole font heights fit in the area, and at least one: 40
        // pixels with a 15-pixel font gives 2. Longer text is squeezed sideways down to the
        // label's own minimum scale.
        g.drawFittedText (label.getText(), area, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    outlineRoundedOr (g, bounds, s.cornerSize, (float) s.outlineThickness, 1.0f);
}

// ---- Tree views, tooltips, progress bars, groups and bubbles ----

void Look::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                     bool isOpen, bool isMouseOver)
{
    const auto gap = (float) getSizes().gap;
    // The mark is inset by the gap on all four sides, so with a gap of 5 a 16 by 16 box leaves 6
    // by 6. The lower limit of zero stops a small box from giving a negative size, which would
    // draw the lines backwards.
    const juce::Rectangle<float> inner (area.getX() + gap, area.getY() + gap, juce::jmax (0.0f, area.getWidth() - 2 * gap),
                                        juce::jmax (0.0f, area.getHeight() - 2 * gap));

    g.setColour (isMouseOver ? backgroundColour.brighter (0.4f) : backgroundColour);
    g.drawLine (inner.getX(), inner.getCentreY(), inner.getRight(), inner.getCentreY(), 2.0f);
    // The horizontal stroke is shared by both states; the vertical one turns the minus of an open
    // item into the plus of a closed one.
    if (! isOpen)
        g.drawLine (inner.getCentreX(), inner.getY(), inner.getCentreX(), inner.getBottom(), 2.0f);
}

void Look::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto corner = getSizes().cornerSize;

    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, corner);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // The half-pixel inset puts the centre of the one-pixel line on pixel centres, so it fills
    // whole pixels and is not cut in half by the component's edge. The size shrinks by one to
    // match.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1), corner, 1.0f);

    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, juce::Font (getDefaultFont (13.0f, {})), findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    // Lines wrap at 400 pixels whatever width was passed in, and are balanced so that the last one
    // is not left very short. The layout is then drawn into the actual width and height.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    layout.draw (g, { (float) width, (float) height });
}

void Look::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                            const juce::String& textToShow)
{
    const auto corner = getSizes().cornerSize;
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);
    const juce::Rectangle<float> whole (0.0f, 0.0f, (float) bar.getWidth(), (float) bar.getHeight());

    g.setColour (bar.findColour (juce::ProgressBar::backgroundColourId));
    g.fillRoundedRectangle (whole, corner);

    // A value from 0 to 1 is a real proportion: 0.25 on a 200-pixel bar fills 50 pixels. Anything
    // outside that range means the amount is unknown and selects the moving stripes.
    if (progress >= 0.0 && progress <= 1.0)
    {
        juce::Path clip;
        clip.addRoundedRectangle (whole, corner);
        // The clip keeps the fill within the rounded outline of the whole bar even when it is
        // narrower than the corners. It is not undone here, so the text below is drawn under the
        // same clip.
        g.reduceClipRegion (clip);
        g.setColour (foreground);
        g.fillRoundedRectangle (0.0f, 0.0f, (float) (progress * bar.getWidth()), (float) bar.getHeight(), corner);
    }
    else if (width > 0 && height > 0)
    {
        // Indeterminate: stripes that move on with the clock whenever the owner repaints.
        const float stripe = 2.0f * (float) height;
        // The pattern shifts one pixel every 15 ms and wraps after one stripe period. For a bar 20
        // pixels high the period is 40, so it repeats after 600 ms. The positive height checked
        // above also makes the loop's step positive, without which it would not end.
        const float offset = (float) ((juce::Time::getMillisecondCounter() / 15) % (juce::uint32) juce::jmax (1, (int) stripe));

        juce::Path stripes;
        // Each band is half a period wide and leans left by the same amount towards the bottom.
        // Starting at or left of zero and running one period past the right edge covers both ends
        // despite the lean.
        for (float x = -offset; x < (float) width + stripe; x += stripe)
            stripes.addQuadrilateral (x, 0.0f, x + stripe * 0.5f, 0.0f, x, (float) height, x - stripe * 0.5f, (float) height);

        // The rounded bar is painted into an image that then serves as the fill for the stripes,
        // so the bands take the bar's rounded ends without a clip. The inner scope ends the
        // image's graphics context before the image is used.
        juce::Image fill (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics ig (fill);
            ig.setColour (foreground);
            ig.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, corner);
        }
        g.setTiledImageFill (fill, 0, 0, 0.85f);
        g.fillPath (stripes);
    }

    if (textToShow.isNotEmpty())
    {
        g.setColour (palette.get (ColourPalette::text));
        g.setFont (getProviderFont (Fonts::fixedWidth, 0.6f * (float) height, {}));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

void Look::drawGroupComponentOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                      const juce::Justification& position, juce::GroupComponent& group)
{
    constexpr float pi = juce::MathConstants<float>::pi;
    const juce::Font font (getDefaultFont (15.0f, {}));
    const float indent = 3.0f, edgeGap = 4.0f;
    // The frame's top edge runs through the title's line of text instead of above it, so the
    // height left for the frame is reduced by the same amount.
    const float y = font.getAscent() - 3.0f;
    const float w = juce::jmax (0.0f, (float) width - 2.0f * indent);
    const float h = juce::jmax (0.0f, (float) height - y - indent);
    // Limiting the corner to half of each side keeps opposite arcs from overlapping in a small
    // group.
    const float cs = juce::jmin (getSizes().cornerSize, w * 0.5f, h * 0.5f), cs2 = 2.0f * cs;

    // The title's gap is the text width plus 4 pixels on each side, held to the straight part of
    // the top edge. With a width of 200 and corners of 5, w is 194 and the gap can reach 176.
    const float tw = text.isEmpty() ? 0.0f
                                    : juce::jlimit (0.0f, juce::jmax (0.0f, w - cs2 - 2.0f * edgeGap),
                                                    juce::GlyphArrangement::getStringWidth (font, text) + 2.0f * edgeGap);
    // Left is the default position. With w at 194, corners of 5 and a gap of 58, tx is 9 for left,
    // 68 for centred and 127 for right.
    float tx = cs + edgeGap;
    if (position.testFlags (juce::Justification::horizontallyCentred))
        tx = cs + (w - cs2 - tw) * 0.5f;
    else if (position.testFlags (juce::Justification::right))
        tx = w - cs - tw - edgeGap;

    const float x = indent;
    juce::Path p;
    // The outline starts at the right end of the title's gap, runs clockwise and stops at the
    // gap's left end, so the path stays open where the title goes. Without a title the two ends
    // meet.
    p.startNewSubPath (x + tx + tw, y);
    p.lineTo (x + w - cs, y);
    p.addArc (x + w - cs2, y, cs2, cs2, 0.0f, pi * 0.5f);
    p.lineTo (x + w, y + h - cs);
    p.addArc (x + w - cs2, y + h - cs2, cs2, cs2, pi * 0.5f, pi);
    p.lineTo (x + cs, y + h);
    p.addArc (x, y + h - cs2, cs2, cs2, pi, pi * 1.5f);
    p.lineTo (x, y + cs);
    p.addArc (x, y, cs2, cs2, pi * 1.5f, pi * 2.0f);
    p.lineTo (x + tx, y);

    const float alpha = group.isEnabled() ? 1.0f : 0.5f;
    g.setColour (palette.get (ColourPalette::separator).withMultipliedAlpha (alpha));
    // The 6-pixel separator stroke goes first and the 2-pixel outline over its middle, which
    // leaves 2 pixels of separator colour showing on either side.
    g.strokePath (p, juce::PathStrokeType (6.0f));
    g.setColour (group.findColour (juce::GroupComponent::outlineColourId).withMultipliedAlpha (alpha));
    g.strokePath (p, juce::PathStrokeType (2.0f));

    g.setColour (group.findColour (juce::GroupComponent::textColourId).withMultipliedAlpha (alpha));
    g.setFont (font);
    g.drawText (text, juce::roundToInt (x + tx), 0, juce::roundToInt (tw), 15, juce::Justification::centred, true);
}

void Look::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                       const juce::Rectangle<float>& body)
{
    const auto s = getSizes();
    juce::Path p;
    // The arrow may reach only as far as the union of the body and the tip. Its base is at most 15
    // pixels and a fifth of each side: a body of 100 by 30 gives 6.
    p.addBubble (body.reduced (0.5f), body.getUnion ({ tip.x, tip.y, 1.0f, 1.0f }), tip, s.cornerSize,
                 juce::jmin (15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f));

    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (p);
    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    g.strokePath (p, juce::PathStrokeType ((float) s.outlineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// ---- Alert boxes and key-mapping buttons ----

void Look::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                         juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds();
    const int width = bounds.getWidth(), height = bounds.getHeight();

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The outline is painted before the background. The clip set next leaves out the outermost
    // pixel, so the fill cannot cover what remains of the border there.
    g.drawRoundedRectangle (bounds.toFloat(), getSizes().cornerSize, 2.0f);

    // The clip also trims the icon and the emblem, which both reach past the box on purpose. The
    // matching restoreState at the end lifts it again.
    g.saveState();
    g.reduceClipRegion (bounds.reduced (1));
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRect (bounds);

    float iconSize = juce::jmin ((float) height + 20.0f, 140.0f);
    // Extra components or more than two buttons need room below the text, so the icon is then also
    // limited to the text's height plus 50.
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin (iconSize, (float) textArea.getHeight() + 50.0f);

    const int size = juce::roundToInt (iconSize);
    // The icon hangs 20 pixels off the left and bottom edges. In a box 200 high with an icon of
    // 140, top is 80 and the icon ends at 220.
    const float top = (float) (height - juce::roundToInt (iconSize - 20.0f));
    const auto sizeF = (float) size;

    juce::Path icon;
    juce::String character;
    juce::Colour iconColour;
    const auto type = alert.getAlertType();
    if (type == juce::MessageBoxIconType::WarningIcon)
    {
        juce::Path triangle;
        triangle.addTriangle (sizeF / 2.0f - 20.0f, top, sizeF - 20.0f, top + sizeF, -20.0f, top + sizeF);
        icon = triangle.createPathWithRoundedCorners (5.0f);
        character = "!";
        iconColour = palette.get (ColourPalette::red).withAlpha (1.0f);
    }
    else if (type == juce::MessageBoxIconType::QuestionIcon || type == juce::MessageBoxIconType::InfoIcon)
    {
        icon.addEllipse (-20.0f, top, sizeF, sizeF);
        character = type == juce::MessageBoxIconType::QuestionIcon ? "?" : "i";
        iconColour = palette.get (ColourPalette::accent).withAlpha ((juce::uint8) 0x66);
    }

    // The character doubles as the sign that there is an icon: alert types not handled above leave
    // it empty, and the text then gets the full width.
    const bool drewIcon = character.isNotEmpty();
    if (drewIcon)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font (getDefaultFont (0.9f * sizeF, "Bold")), character, -20.0f, top, sizeF, sizeF,
                              juce::Justification::centred, 1);
        glyphs.createPath (icon);
        // The glyph's outline joins the icon's own path, so even-odd filling cuts the character
        // out of the shape and the background shows through it.
        icon.setUsingNonZeroWinding (false);
        g.setColour (iconColour);
        g.fillPath (icon);
    }

    // The box starts 60 pixels right of the middle and runs past the top, right and bottom edges.
    // At 400 by 200 it is 200 by 260; the emblem keeps its proportions, so the height decides and
    // it comes out about 156 wide.
    const juce::Rectangle<float> emblemBox ((float) width / 2.0f + 60.0f, -20.0f, (float) width / 2.0f, (float) height + 60.0f);
    const auto& emblem = alertEmblem();
    if (! emblemBox.isEmpty() && ! emblem.getBounds().isEmpty())
    {
        g.setColour (palette.get (ColourPalette::accent).withAlpha ((juce::uint8) 0x1a));
        g.fillPath (emblem, emblem.getTransformToScaleToFit (emblemBox, true, juce::Justification::topLeft));
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The icon's 90 pixels are taken off both sides, not just the left, so the text area stays
    // centred: a box 400 wide leaves 220.
    const int s = drewIcon ? 90 : 0;
    textLayout.draw (g, juce::Rectangle<int> (s, 30, width - 2 * s, height - getAlertWindowButtonHeight() - 20).toFloat());
    g.restoreState();
}

// Draws either an assigned key as text on a tinted plate or, with an empty description, a round
// plus sign for adding a key. One colour serves all parts, and its opacity shows whether the
// button is pressed, hovered or idle.
void Look::drawKeymapChangeButton (juce::Graphics& g, int width, int height, juce::Button& button,
                                   const juce::String& keyDescription)
{
    // The key-mapping editor's text colour id, looked up on the button or its nearest ancestor.
    constexpr int keyMappingTextColourId = 0x100ad01;
    const auto t = button.findColour (keyMappingTextColourId, true);

    if (keyDescription.isNotEmpty())
    {
        // A disabled button loses its plate but still shows the key's description.
        if (button.isEnabled())
        {
            g.setColour (t.withAlpha (button.isDown() ? 0.3f : (button.isOver() ? 0.15f : 0.08f)));
            g.fillRoundedRectangle (button.getLocalBounds().toFloat(), getSizes().cornerSize);
        }

        g.setColour (t);
        g.setFont (juce::Font (juce::FontOptions ((float) height * 0.6f)));
        g.drawFittedText (keyDescription, 3, 0, width - 6, height, juce::Justification::centred, 1);
    }
    else
    {
        juce::Path plus;
        plus.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);
        plus.addRectangle (22.0f, 43.0f, 56.0f, 14.0f);
        plus.addRectangle (43.0f, 22.0f, 14.0f, 21.0f);
        plus.addRectangle (43.0f, 57.0f, 14.0f, 21.0f);
        // With even-odd filling the bars become holes in the disc. The vertical bar is split into
        // two pieces that stop at the horizontal one, because an overlap in the middle would be
        // filled in again.
        plus.setUsingNonZeroWinding (false);

        g.setColour (t.withAlpha (button.isDown() ? 0.7f : (button.isOver() ? 0.5f : 0.3f)));
        g.fillPath (plus, plus.getTransformToScaleToFit (2.0f, 2.0f, (float) width - 4.0f, (float) height - 4.0f, true));
    }

    if (button.hasKeyboardFocus (false))
    {
        g.setColour (t.withAlpha ((juce::uint8) 0x66));
        g.drawRect (0, 0, width, height);
    }
}
} // namespace tsy
