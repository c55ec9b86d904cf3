/*
 * Paints and lays out combo boxes, popup menu rows, push and toggle buttons, resizers, file
 * browser rows, property rows, toolbar labels and title-bar buttons for a JUCE interface. JUCE
 * reaches the painters through its look-and-feel hooks, and they keep no state of their own
 * between calls. Sizes come from getSizes(), and colours from the component's colour ids or the
 * shared palette, so those have to be in place before painting starts. Title-bar buttons work
 * differently: they are given their colour and shapes once, at creation, and later paint
 * themselves from them. The property label painter takes its column width from the
 * content-position method, so the two must change together.
 */
#include <array>

#include "toolkit/DocumentWindowButton.h"
#include "toolkit/Look.h"

namespace tsy
{
namespace
{

// Scales the alpha the colour already has and does not replace it, so translucent colours stay in
// proportion: alpha 0.5 with a factor of 0.2 becomes 0.1 when disabled.
juce::Colour enabledAlpha (juce::Colour c, bool enabled, float disabledFactor)
{
    return c.withMultipliedAlpha (enabled ? 1.0f : disabledFactor);
}

} // namespace

juce::Font Look::getProviderFont (int type, float height, const juce::String& style)
{
    const auto font = getFonts().getFont (type, height, style);
    // Name, style and height are read back from the font that was found, not from the arguments.
    // The typeface object is attached below only when both its name and style match, so a
    // substitute face is not pinned.
    auto options = juce::FontOptions (font.getTypefaceName(), font.getTypefaceStyle(), font.getHeight());

    // Keep an embedded face's own object: looking it up by name again can fail.
    if (auto typeface = font.getTypefacePtr();
        typeface != nullptr && typeface->getName() == font.getTypefaceName()
        && typeface->getStyle() == font.getTypefaceStyle())
        options = options.withTypeface (typeface);

    return juce::Font (withDefaultMetrics (options));
}

// ---- Combo boxes ----

void Look::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    drawComboBoxBody (g, width, height, box.isPopupActive(), box);
}

// Paints in layers: body, arrow strip, outline, triangle, divider. The strip has to come before
// the outline, or its fill would cover the outline's right end, and the triangle and divider go
// last because they sit on the strip.
void Look::drawComboBoxBody (juce::Graphics& g, int width, int height, bool isPopupShowing, juce::ComboBox& box)
{
    const auto s = getSizes();
    const bool focused = box.hasKeyboardFocus (false);
    const auto adjust = [&] (juce::Colour c)
    {
        if (focused)
            c = c.brighter (s.highlightAmount);
        return enabledAlpha (c, box.isEnabled(), 0.2f);
    };
    const auto body = adjust (box.findColour (juce::ComboBox::backgroundColourId));
    const auto arrow = adjust (box.findColour (juce::ComboBox::arrowColourId));

    g.setColour (body);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, s.cornerSize);

    // The strip holds the 10 pixel triangle plus margins that grow with the gap. With a gap of 4
    // it is 19 wide, so in a box 100 wide it starts at 81 and the triangle at 81 + 4.5 = 85.5.
    const int bw = 2 * s.gap + 11, bx = width - bw;
    // With focus and an open popup the strip takes the arrow colour, and the triangle further down
    // switches to the body colour to stand out against it.
    if (focused)
    {
        g.setColour (isPopupShowing ? arrow : body);
        g.fillRoundedRectangle ((float) bx, 0.0f, (float) bw, (float) height, s.cornerSize);
    }

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0),
                            s.cornerSize, 1.0f);

    const float ax = (float) bx + (float) (bw - 10) / 2.0f, my = (float) height / 2.0f;
    juce::Path triangle;
    triangle.addTriangle (ax, my - 3.35f, ax + 5.0f, my + 3.35f, ax + 10.0f, my - 3.35f);
    if (isPopupShowing)
        triangle.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi, ax + 5.0f, my));
    g.setColour (isPopupShowing ? body : arrow);
    g.fillPath (triangle);

    if (focused && ! isPopupShowing)
    {
        g.setColour (arrow);
        g.fillRect ((float) bx, 2.0f, 1.0f, (float) (height - 4));
    }
}

void Look::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends 29 pixels before the right edge. The arrow strip in drawComboBoxBody is 2 *
    // gap + 11 wide, so text and arrow stay apart as long as the gap is 9 or less.
    label.setBounds (1, 1, box.getWidth() - 30, box.getHeight() - 2);
    label.setName (box.getName());
    label.setDescription (box.getDescription());

    const auto font = getComboBoxFont (box);
    if (label.getFont() != font)
        label.setFont (font);
}

// ---- Popup menus ----

void Look::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

// Consumes the row from its edges inwards: r shrinks as the icon column and submenu arrow are
// taken off, and the text gets what is left, so the order of these steps fixes the layout. The
// variable current holds the row's text colour, so that it can be put back after a tick or arrow
// has changed the context's colour.
void Look::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                              bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                              const juce::String& shortcutKeyText, const juce::Drawable* icon,
                              const juce::Colour* textColourToUse)
{
    const auto s = getSizes();
    const auto menuText = findColour (juce::PopupMenu::textColourId);

    if (isSeparator)
    {
        auto r = area.reduced (s.gap, 0);
        // Puts a one pixel line in the middle: for a height of 9, 9 * 0.5 - 0.5 = 4 rows are
        // removed and the line is the fifth of nine.
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (menuText.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto r = area.reduced (1);
    const auto textColour = textColourToUse != nullptr ? *textColourToUse : menuText;

    auto current = textColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f);
    // An inactive row gets no highlight background even under the mouse. On an active one the
    // highlighted text colour overrides a colour supplied by the caller.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        current = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    g.setColour (current);

    r.reduce (juce::jmin (area.getWidth() / 20, s.gap), 0);

    auto font = getPopupMenuFont();
    // Limits the font to the inner height divided by 1.3. In a 28 pixel row the inner height is 26
    // and m is 20, so a larger menu font is reduced to 20, the icon column is 20 wide and 10 more
    // pixels separate it from the text.
    const float m = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > m)
        font.setHeight (m);
    g.setFont (font);

    // The column is removed even when there is no icon or tick, which keeps the texts of
    // neighbouring rows aligned. An icon takes precedence over a tick.
    const auto iconArea = r.removeFromLeft (juce::jmin (juce::roundToInt (m), r.getWidth())).toFloat();
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        if (! isHighlighted)
            g.setColour (palette.get (ColourPalette::accent));
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 4.0f, 0.0f), true));
        g.setColour (current);
    }
    r.removeFromLeft (juce::roundToInt (m * 0.5f));

    if (hasSubMenu)
    {
        const float h = font.getAscent() * 0.7f;
        const float x = (float) r.removeFromRight ((int) h).getX();
        const float cy = (float) r.getCentreY();
        juce::Path arrow;
        arrow.addTriangle (x, cy - h * 0.5f, x + 0.6f * h, cy, x, cy + h * 0.5f);

        if (isHighlighted)
        {
            g.setColour (palette.get (ColourPalette::accent));
            g.fillPath (arrow);
            current = findColour (juce::PopupMenu::highlightedTextColourId);
            g.setColour (current);
        }
        else
        {
            g.fillPath (arrow);
        }
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    // The shortcut shares its rectangle with the item text and is merely aligned to the other
    // side, so the row must be wide enough for both.
    if (shortcutKeyText.isNotEmpty())
    {
        auto small = font;
        small.setHeight (font.getHeight() * 0.75f);
        small.setHorizontalScale (0.95f);
        g.setFont (small);
        const auto shown = shortcutKeyText.substring (0, 1).toUpperCase() + shortcutKeyText.substring (1);
        g.drawText (shown, r, juce::Justification::centredRight, true);
    }
}

// ---- Buttons ----

void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                 bool highlighted, bool down)
{
    const auto s = getSizes();
    // Pressing and hovering act on the colour after the focus and disabled adjustments. Pressing,
    // at 0.2, wins over hovering, at 0.05, when both flags are set.
    auto base = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                    .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    if (down || highlighted)
        base = base.contrasting (down ? 0.2f : 0.05f);

    const juce::Rectangle<float> bounds (0.5f, 0.5f, (float) juce::jmax (button.getWidth() - 1, 0),
                                         (float) juce::jmax (button.getHeight() - 1, 0));
    g.setColour (base);

    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();
    if (! (left || right || top || bottom))
    {
        g.fillRoundedRectangle (bounds, s.cornerSize);
        return;
    }

    juce::Path path;
    // A corner stays round only if neither of the two edges meeting there is connected. With just
    // the left edge connected, both left corners turn square and both right ones stay round, so a
    // row of joined buttons reads as one shape.
    path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), s.cornerSize,
                              s.cornerSize, ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
    g.fillPath (path);

    if (s.outlineThickness > 0)
    {
        g.setColour (button.findColour (juce::ComboBox::outlineColourId));
        g.strokePath (path, juce::PathStrokeType ((float) s.outlineThickness));
    }
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    const auto s = getSizes();
    g.setFont (getTextButtonFont (button, button.getHeight()));

    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                              : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);
    if (down || button.getState() != juce::Button::buttonNormal)
        colour = colour.brighter (s.highlightAmount);

    g.setColour (colour);
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

void Look::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    const auto s = getSizes();
    const int gap = s.gap, c = s.controlHeight;
    const int size = juce::jmax (c - 2 * gap, 0), cw = juce::jmin (button.getWidth(), c);
    // Hover and press add up, because a pressed button is not in the normal state either: with a
    // highlightAmount of 0.1, hovering gives 0.1 and pressing 0.2.
    const float e = (button.getState() != juce::Button::buttonNormal ? s.highlightAmount : 0.0f)
                    + (down ? s.highlightAmount : 0.0f);

    // Centres the control square, then steps in by the gap. With c = 24, a gap of 4 and a button
    // 100 by 30, x is 4, y is 3 + 4 = 7 and the circle is 16 across.
    const int x = (cw - c) / 2 + gap, y = (button.getHeight() - c) / 2 + gap;
    if (button.getToggleState())
    {
        g.setColour (button.findColour (juce::ToggleButton::tickColourId).brighter (e));
        g.fillEllipse ((float) x, (float) y, (float) size, (float) size);
    }
    else
    {
        const auto inner = (float) juce::jmax (size - 2, 0);
        g.setColour (button.findColour (juce::ToggleButton::tickDisabledColourId).brighter (e));
        g.drawEllipse ((float) x + 1.0f, (float) y + 1.0f, inner, inner, (float) s.outlineThickness);
    }

    g.setColour (button.findColour (juce::ToggleButton::textColourId).brighter (e));
    g.setFont (getDefaultFont (s.textHeight, {}));
    // Has to follow setColour, which would reset the opacity. It fades the label alone, since the
    // indicator is already painted.
    if (! button.isEnabled())
        g.setOpacity (0.5f);
    g.drawFittedText (button.getButtonText(), cw, 0, button.getWidth() - cw, button.getHeight(),
                      juce::Justification::centredLeft, 1, 1.0f);
}

void Look::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                        bool ticked, bool, bool, bool)
{
    const auto corner = getSizes().cornerSize;
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle (x, y, w, h, corner, 1.0f);

    if (ticked)
    {
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        // Leaves 3 pixels to the frame on all sides, so a 16 pixel box gets a 10 pixel mark. Below
        // 6 pixels the mark shrinks to nothing and does not go negative.
        g.fillRoundedRectangle (x + 3.0f, y + 3.0f, juce::jmax (w - 6.0f, 0.0f), juce::jmax (h - 6.0f, 0.0f), corner + 2.0f);
    }
}

// ---- Resizers ----

void Look::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    juce::Path triangle;
    // Fills the bottom right half, with the slanted side running from bottom left to top right.
    // The one pixel inset leaves room for the outer half of the two pixel outline stroked later.
    triangle.addTriangle (1.0f, (float) h - 1.0f, (float) w - 1.0f, (float) h - 1.0f, (float) w - 1.0f, 1.0f);

    g.setColour (isMouseOver ? palette.get (ColourPalette::accent).brighter (0.4f) : palette.get (ColourPalette::accent));
    g.fillPath (triangle);

    auto outline = palette.get (ColourPalette::resizerOutline);
    if (isMouseDragging)
        outline = palette.get (ColourPalette::accent);
    else if (isMouseOver)
        outline = outline.brighter (getSizes().highlightAmount);
    g.setColour (outline);
    g.strokePath (triangle, juce::PathStrokeType (2.0f));
}

void Look::drawStretchableLayoutResizerBar (juce::Graphics& g, int, int, bool, bool isMouseOver, bool isMouseDragging)
{
    // At rest nothing is painted, so the bar shows whatever lies behind it.
    if (isMouseOver || isMouseDragging)
        g.fillAll (palette.get (ColourPalette::accent));
}

// ---- File browser ----

juce::AttributedString Look::createFileChooserHeaderText (const juce::String& title, const juce::String& instructions)
{
    const auto colour = findColour (juce::FileChooserDialogBox::titleTextColourId);
    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (title + "\n\n", getProviderFont (Fonts::text, 17.0f, "Bold"), colour);
    text.append (instructions, getProviderFont (Fonts::text, 14.0f, "Light"), colour);
    return text;
}

void Look::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&, const juce::String& filename,
                               juce::Image* icon, const juce::String& fileSizeDescription,
                               const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected, int,
                               juce::DirectoryContentsDisplayComponent& dcc)
{
    // The display interface is not itself a Component, so the cast looks for the list behind it.
    // If that fails, colours come from this look and the row is still drawn.
    auto* listComponent = dynamic_cast<juce::Component*> (&dcc);
    const auto colourOf = [&] (int id) { return listComponent != nullptr ? listComponent->findColour (id) : findColour (id); };
    const auto s = getSizes();

    if (isItemSelected)
        g.fillAll (colourOf (juce::DirectoryContentsDisplayComponent::highlightColourId));

    const int ic = 3 * s.margin;
    g.setColour (palette.get (ColourPalette::darkestBackground));
    const juce::Rectangle<int> iconArea (2, 2, ic - 4, height - 4);

    if (icon != nullptr && icon->isValid())
    {
        // The smaller ratio preserves the proportions, and the cap of 1 keeps small icons from
        // being enlarged. A 64 by 64 icon in a 20 by 20 area gets 20 / 64 = 0.3125. The isValid
        // check also rules out dividing by a zero size.
        const float scale = juce::jmin (1.0f, (float) (ic - 4) / (float) icon->getWidth(),
                                        (float) (height - 4) / (float) icon->getHeight());
        const auto w = (float) icon->getWidth() * scale, h = (float) icon->getHeight() * scale;
        g.drawImage (*icon, iconArea.toFloat().withSizeKeepingCentre (w, h));
    }
    else if (const auto* fallback = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
    {
        fallback->drawWithin (g, iconArea.toFloat(),
                              juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }

    g.setColour (colourOf (isItemSelected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                          : juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont (getProviderFont (Fonts::plainText, (float) height * 0.7f, {}));

    if (isDirectory || width <= 450)
    {
        g.drawFittedText (filename, ic, 0, width - ic, height, juce::Justification::centredLeft, 1);
        return;
    }

    // In a row 1000 wide the name ends at 700, the size takes 700 to 792 and the time 800 to 992.
    // The 8 pixels keep each right-aligned text off what follows it.
    const int sx = juce::roundToInt ((float) width * 0.7f), dx = juce::roundToInt ((float) width * 0.8f);
    g.drawFittedText (filename, ic, 0, sx - ic, height, juce::Justification::centredLeft, 1);

    g.setFont (getProviderFont (Fonts::fixedWidth, (float) height * 0.5f, {}));
    g.setColour (palette.get (ColourPalette::text).darker (0.4f));
    g.drawFittedText (fileSizeDescription, sx, 0, dx - sx - 8, height, juce::Justification::centredRight, 1);
    g.drawFittedText (fileTimeDescription, dx, 0, width - dx - 8, height, juce::Justification::centredRight, 1);
}

void Look::layoutFileBrowserComponent (juce::FileBrowserComponent& browser, juce::DirectoryContentsDisplayComponent* list,
                                       juce::FilePreviewComponent* preview, juce::ComboBox* pathBox,
                                       juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    if (goUpButton == nullptr || filenameBox == nullptr || pathBox == nullptr)
        return;

    const auto s = getSizes();
    const int W = browser.getWidth(), H = browser.getHeight();
    const int half = s.controlWidth / 2;

    // The top bar takes its height first and the bottom bar gets at most what remains, so the list
    // height cannot drop below zero in a short window: with H = 30 and a control height of 24, t
    // is 24, b is 6 and lh is 0.
    const int t = juce::jmin (H, s.controlHeight);
    const int b = juce::jmin (H - t, s.controlHeight);

    const int pw = juce::jmin (W, W - half);
    pathBox->setBounds (0, 0, pw, t);

    const int e = juce::jmin (W - pw, s.gap);
    goUpButton->setBounds (pw + e, 0, W - pw - e, t);

    filenameBox->setBounds (juce::jmin (W, half), H - b, W - juce::jmin (W, half), b);

    int lw = W;
    const int lh = H - t - b;
    if (preview != nullptr)
    {
        const int pv = juce::jmin (W, W / 3);
        preview->setBounds (W - pv, t, pv, lh);
        lw = W - pv;
    }

    // Casting a null list yields null, so this one check covers both a missing list and one that
    // is not a Component.
    if (auto* listComponent = dynamic_cast<juce::Component*> (list))
        listComponent->setBounds (0, t + s.margin, juce::jmax (lw, 0), juce::jmax (lh - 2 * s.margin, 0));
}

// ---- Property panels and toolbars ----

void Look::drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen, int width, int height)
{
    g.setColour (palette.get (ColourPalette::accent));
    g.fillRect (0, 0, width, height);
    g.setColour (palette.get (ColourPalette::darkPanel));
    g.fillRect (0, height - 1, width, 1);

    const float bs = (float) height * 0.75f;
    const float i = ((float) height - bs) / 2.0f;
    drawTreeviewPlusMinusBox (g, { i, i, bs, bs }, palette.get (ColourPalette::text), isOpen, false);

    const int tx = (int) (2.0f * i + bs + 2.0f);
    g.setColour (palette.get (ColourPalette::text));
    g.setFont (juce::Font (getDefaultFont ((float) height * 0.7f, "Bold")));
    g.drawText (name, tx, 0, width - tx - 4, height, juce::Justification::centredLeft, true);
}

void Look::drawPropertyComponentLabel (juce::Graphics& g, int, int height, juce::PropertyComponent& component)
{
    // The content rectangle decides where the label column ends, so the label does not run under
    // the property's editor. Filling height - 1 leaves one row between neighbours.
    const auto cr = getPropertyComponentContentPosition (component);
    g.setColour (palette.get (ColourPalette::midGrey));
    g.fillRect (0, 0, cr.getX(), height - 1);

    g.setColour (enabledAlpha (component.findColour (juce::PropertyComponent::labelTextColourId), component.isEnabled(), 0.6f));
    g.setFont ((float) juce::jmin (height, 24) * 0.65f);

    const int gap = getSizes().gap;
    g.drawFittedText (component.getName(), gap, cr.getY(), cr.getX() - gap, cr.getHeight(),
                      juce::Justification::centredLeft, 2);
}

juce::Rectangle<int> Look::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    // The label gets a third of the width, up to 200, which is reached at 600. A component 300 by
    // 25 leaves a content area at x = 100, y = 1, sized 199 by 22.
    const int tw = juce::jmin (200, component.getWidth() / 3);
    return { tw, 1, component.getWidth() - tw - 1, component.getHeight() - 3 };
}

void Look::paintToolbarButtonLabel (juce::Graphics& g, int x, int y, int width, int height, const juce::String& text,
                                    juce::ToolbarItemComponent& item)
{
    // An item shown inside a popup menu needs the menu's text colour to suit that background. The
    // casts give both branches one type, as the ids belong to different enums.
    const auto id = item.findParentComponentOfClass<juce::PopupMenu::CustomComponent>() != nullptr
                        ? (int) juce::PopupMenu::textColourId
                        : (int) juce::Toolbar::labelTextColourId;
    g.setColour (item.findColour (id).withAlpha ((juce::uint8) (item.isEnabled() ? 0xff : 0x40)));

    const float fh = juce::jmin (0.85f * (float) height, 14.0f);
    g.setFont (getProviderFont (Fonts::fixedWidth, fh, {}));
    g.drawFittedText (text, x, y, width, height, juce::Justification::centred, juce::jmax (1, height / (int) fh));
}

// ---- Title-bar buttons ----

juce::Button* Look::createDocumentWindowButton (int buttonType)
{
    // Shapes are drawn in a unit square with strokes 0.15 thick. Their absolute size does not
    // matter, because DocumentWindowButton::paintButton scales them to fit and keeps their
    // proportions.
    const auto segments = [] (std::initializer_list<juce::Line<float>> lines)
    {
        juce::Path p;
        for (const auto& line : lines)
            p.addLineSegment (line, 0.15f);
        return p;
    };

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        const auto cross = segments ({ { 0.0f, 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, 1.0f } });
        // The caller takes ownership. The palette is read here, so a button that already exists
        // keeps its colour if the palette changes later. Both shapes are the same because toggling
        // means nothing for this button.
        return new DocumentWindowButton ("close", palette.get (ColourPalette::red), cross, cross);
    }

    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        const auto bar = segments ({ { 0.0f, 0.5f, 1.0f, 0.5f } });
        return new DocumentWindowButton ("minimise", palette.get (ColourPalette::accent), bar, bar);
    }

    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        const auto square = segments ({ { 0.0f, 0.0f, 1.0f, 0.0f }, { 1.0f, 0.0f, 1.0f, 1.0f },
                                        { 1.0f, 1.0f, 0.0f, 1.0f }, { 0.0f, 1.0f, 0.0f, 0.0f } });
        juce::Path restore;
        // Two overlapping windows: an open outline at the back and a full rectangle in front, from
        // 45 to 145. The back outline stops at (45, 100) and (100, 45), where it meets the front
        // one, so no line crosses the front window.
        restore.startNewSubPath (45.0f, 100.0f);
        restore.lineTo (0.0f, 100.0f);
        restore.lineTo (0.0f, 0.0f);
        restore.lineTo (100.0f, 0.0f);
        restore.lineTo (100.0f, 45.0f);
        restore.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);

        juce::Path toggled;
        juce::PathStrokeType (30.0f).createStrokedPath (toggled, restore);
        // Maximise stays green whatever the theme: it is the one window action that never destroys anything.
        return new DocumentWindowButton ("maximise", juce::Colour (0xff0a830a), square, toggled);
    }

    return nullptr;
}

void Look::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                          int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                          juce::Button* closeButton, bool positionTitleBarButtonsOnLeft)
{
    const int bh = titleBarY > 0 ? titleBarH - titleBarY : titleBarH;
    const int bw = (int) ((float) bh * 1.2f);

    int x = positionTitleBarButtonsOnLeft ? titleBarX : titleBarX + titleBarW - bw;
    const int step = positionTitleBarButtonsOnLeft ? bw : -bw;

    // The close button sits at the outer edge on either side, and the rest follow inwards. With a
    // title bar at x = 0, 500 wide, and buttons 28 wide, the right-hand layout puts close at 472,
    // maximise at 444 and minimise at 416.
    const std::array<juce::Button*, 3> order { closeButton, positionTitleBarButtonsOnLeft ? minimiseButton : maximiseButton,
                                               positionTitleBarButtonsOnLeft ? maximiseButton : minimiseButton };
    for (auto* button : order)
    {
        // A missing button takes no slot, because x advances only after a placement, so the others
        // close up.
        if (button == nullptr)
            continue;
        button->setBounds (x, titleBarY, bw, bh);
        x += step;
    }
}

DocumentWindowButton::DocumentWindowButton (const juce::String& name, juce::Colour c, const juce::Path& normal,
                                            const juce::Path& toggled)
    : juce::Button (name), colour (c), normalShape (normal), toggledShape (toggled)
{
}

void DocumentWindowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto c = colour;
    if (! isEnabled() || down)
        c = c.withAlpha ((juce::uint8) 0x99);

    // Hovering turns the colour into the background and the glyph black, so the reduced alpha from
    // above then dims the background and not the glyph.
    if (highlighted)
    {
        g.fillAll (c);
        c = juce::Colours::black;
    }

    const float h = (float) getHeight();
    // Centres a glyph box of 0.4 times the height. For a button 28 by 24, bx is 2 + 7.2 = 9.2 and
    // the glyph is at most 9.6 across, which leaves 9.2 on the right as well.
    const float bx = (float) ((getWidth() - getHeight()) / 2) + 0.3f * h;
    const auto& shape = getToggleState() ? toggledShape : normalShape;

    g.setColour (c);
    g.fillPath (shape, shape.getTransformToScaleToFit (bx, 0.3f * h, 0.4f * h, 0.4f * h, true));
}
} // namespace tsy
