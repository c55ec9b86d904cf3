/*
 * Shows and edits an effect's mapping curves, stacked as overlapping views over a shared plot.
 * Mouse gestures change points in a curve's ValueTree; the tree then calls mappingChanged(), which
 * rebuilds the curve and repaints, so undo takes the same path as a drag. Once per frame
 * refreshLiveValue() polls the modulator and repaints just where the live line was and will be.
 * The value widgets pull their text through closures over curve, effect and view, so a drag in a
 * view changes what its widget prints. Normalised y runs downwards: 0 is the top of the plot.
 */
#include "editor/MappingEditor.h"

#include "core/AudioEngine.h"
#include "editor/EditorSupport.h"
#include "services/Config.h"
#include "toolkit/ColourPalette.h"
#include "toolkit/PellamLook.h"
#include "toolkit/StatusLabel.h"

#include <cmath>

namespace trv::gui
{
namespace
{
constexpr int plotInset = 15;

// Colours repeat after five curves: index 5 gets entry 9 again, and indices 3 and 4 share entry
// 19.
juce::Colour curveColourFor (size_t index)
{
    static constexpr int entries[] = { 9, 11, 13, 19, 19 };
    return tsy::ColourPalette().get (entries[index % 5]);
}

float liveModulatorValue (const trv::ModulatedEffect& effect)
{
    auto& engine = effect.getEngine();
    if (auto* audioEngine = dynamic_cast<const trv::AudioEngine*> (&engine))
        return audioEngine->getLiveModulatorValue (effect.getModulator());
    // Fallback for an engine that is not an AudioEngine and so offers no live reading.
    return engine.getModulatorValue (effect.getModulator(), 0);
}

// The parameter value a widget shows: while one of the view's points is
// dragged, the curve at that point's x, so the text tells what the drag sets;
// otherwise the curve at the live modulator value.
double mappedValueFor (const MappingCurve& curve, const trv::ModulatedEffect& effect,
                       const ModMaximizeComponent::CurveComponent& view)
{
    // The pair is stored as (y, x), so second is the x at which the curve is read.
    const double position = view.draggedIndex != -1 ? view.lastDragPosition.second : (double) liveModulatorValue (effect);
    return curve.getMappedValue (position);
}

std::function<juce::String()> formatMappedValueWithUnit (const MappingCurve& curve, const trv::ModulatedEffect& effect,
                                                         const ModMaximizeComponent::CurveComponent& view,
                                                         std::function<juce::String (double)> toText)
{
    // Curve, effect and view are held by reference and must outlive the returned function. The
    // editor declares its widgets after its curves, so the widgets and their closures are
    // destroyed first.
    return [&curve, &effect, &view, toText = std::move (toText)] { return toText (mappedValueFor (curve, effect, view)); };
}

std::function<juce::String()> formatMappedValue (const MappingCurve& curve, const trv::ModulatedEffect& effect,
                                                 const ModMaximizeComponent::CurveComponent& view)
{
    return formatMappedValueWithUnit (curve, effect, view, [] (double value) { return juce::String (value, 1); });
}

// A view narrower than 30 px or lower than 25 px has an empty plot; 0/0 there
// must not become a NaN coordinate that would be stored in the mapping tree.
double normalisedCoordinate (double offset, double size)
{
    const double ratio = offset / size;
    // jlimit lets a NaN through because both of its comparisons are false, hence the separate
    // test. A non-zero offset over a zero size gives an infinity, which jlimit does turn into 0 or
    // 1.
    return std::isnan (ratio) ? 0.0 : juce::jlimit (0.0, 1.0, ratio);
}
} // namespace

void ValueWidget::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::Label::backgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    g.setColour (tsy::ColourPalette().get (20));
    if (auto* look = dynamic_cast<tsy::gui::PellamLook*> (&getLookAndFeel()))
        g.setFont (look->getFonts().getFont (1, 16.0f, {}));

    // Remembered so that refreshText() can compare against what is really on screen.
    shownText = currentText();
    g.drawText (shownText, getLocalBounds().reduced (5), juce::Justification::centred, true);
}

juce::String ValueWidget::currentText() const
{
    const auto value = valueText ? valueText() : juce::String ("value");
    return name.isEmpty() ? value : name + " " + value;
}

void ValueWidget::refreshText()
{
    // Comparing texts rather than values skips repaints that rounding would hide: with one
    // decimal, 0.52 and 0.54 both print as 0.5.
    if (currentText() != shownText)
        repaint();
}

ModMaximizeComponent::CurveComponent::CurveComponent (MappingCurve& curve, juce::UndoManager* um)
    : mapping (curve), undoManager (um), mappingTree (curve.getTree())
{
    // The curve is stroked anew only when it, its colour or its size changes,
    // not each time the live value moves over it.
    setBufferedToImage (true);
    // JUCE ties a listener to one ValueTree handle, not to the data the handles share. The
    // registration therefore lasts only as long as the mappingTree member, and a temporary handle
    // would not do.
    mappingTree.addListener (this);
}

ModMaximizeComponent::CurveComponent::~CurveComponent()
{
    mappingTree.removeListener (this);
}

void ModMaximizeComponent::CurveComponent::mappingChanged()
{
    // The rebuild comes first because paint(), hitTest() and the widgets read the curve and not
    // the tree. It runs synchronously inside each tree edit, so a drag that changes both x and y
    // rebuilds twice, the first time with the new x and the old y.
    mapping.updateCurve();
    // A point that went away (an undo of its addition) can no longer be dragged.
    if (draggedIndex >= mappingTree.getNumChildren())
        draggedIndex = -1;

    // Needed besides the parent's repaint: the view is buffered to an image, which only its own
    // repaint() invalidates.
    repaint();
    if (auto* parent = getParentComponent())
        parent->repaint(); // the value widgets read the curve
}

void ModMaximizeComponent::CurveComponent::setCurveColour (juce::Colour colour)
{
    if (colour == curveColour)
        return;
    curveColour = colour;
    repaint();
}

juce::Point<double> ModMaximizeComponent::CurveComponent::toNormalised (juce::Point<float> position) const
{
    // The plot is inset by 15 px at the left, right and top and by 10 px at the bottom. In a view
    // of 430 x 225 the plot is 400 x 200, so pixel (115, 65) becomes (0.25, 0.25).
    return { normalisedCoordinate ((double) position.x - plotInset, getWidth() - 2.0 * plotInset),
             normalisedCoordinate ((double) position.y - plotInset, getHeight() - 25.0) };
}

double ModMaximizeComponent::CurveComponent::hitRadius() const
{
    // Twice the drawn radius as a fraction of the view's width: radius 5 in a 400 px view gives
    // 0.025. A width of 0 would give infinity, so callers check the width first.
    return 2.0 * pointRadius / getWidth();
}

void ModMaximizeComponent::CurveComponent::mouseMove (const juce::MouseEvent& e)
{
    const bool onPoint = getWidth() >= 1 && mapping.findPointAt (toNormalised (e.position), hitRadius()) >= 0;
    setMouseCursor (onPoint ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::CrosshairCursor);
}

void ModMaximizeComponent::CurveComponent::mouseEnter (const juce::MouseEvent&)
{
    highlighted = true;
    repaint();
}

void ModMaximizeComponent::CurveComponent::mouseExit (const juce::MouseEvent&)
{
    highlighted = false;
    repaint();
}

void ModMaximizeComponent::CurveComponent::mouseDown (const juce::MouseEvent& e)
{
    if (getWidth() <= 0)
        return;

    // The press opens the transaction and mouseDrag() adds to it without opening another, so
    // adding a point and then dragging it is undone in one step.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("Drag Mapping");
    // Raises this view above the overlapping ones without taking keyboard focus, so it is asked
    // first at the next press.
    toFront (false);

    const auto p = toNormalised (e.position);
    const auto k = mapping.findPointAt (p, hitRadius());
    // The right button deletes only when it hits a point; elsewhere it falls through to the
    // branches below, like the left one. draggedIndex is left alone here, so moving on after a
    // deletion drags nothing.
    if (k >= 0 && e.mods.isRightButtonDown())
    {
        auto tree = mapping.getTree();
        tree.removeChild (k, undoManager);
    }
    else if (k >= 0)
    {
        draggedIndex = k;
        const auto point = mapping.getTree().getChild (k);
        // Starts from the stored point, not from the pointer, so the widget's text does not jump
        // when the press is slightly off the point's centre.
        lastDragPosition = { (double) point.getProperty ("y", 0.0), (double) point.getProperty ("x", 0.0) };
    }
    else if (const auto fault = MappingCurve::findAdditionFault (mapping.getTree()); fault.isNotEmpty())
    {
        tsy::StatusLabel::warnNear (*this, fault);
    }
    else
    {
        // The new point is held at once, so the same press can go on to place it.
        draggedIndex = mapping.addPoint (p, false, undoManager);
        lastDragPosition = { p.y, p.x };
    }

    repaint();
}

void ModMaximizeComponent::CurveComponent::mouseDrag (const juce::MouseEvent& e)
{
    // No point is held after a deletion, after a refused addition, or once mappingChanged() has
    // dropped the index.
    if (draggedIndex == -1)
        return;

    const auto p = toNormalised (e.position);
    // The child is looked up by index on each event, so draggedIndex must keep matching the order
    // of the tree's children.
    auto point = mapping.getTree().getChild (draggedIndex);
    point.setProperty ("x", p.x, undoManager);
    point.setProperty ("y", p.y, undoManager);
    lastDragPosition = { p.y, p.x };

    if (auto* parent = getParentComponent())
        parent->repaint();
}

void ModMaximizeComponent::CurveComponent::mouseUp (const juce::MouseEvent&)
{
    // With no point held, mappedValueFor() returns to the live value; the parent's repaint below
    // makes the widgets show it.
    draggedIndex = -1;
    highlighted = false;
    repaint();
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void ModMaximizeComponent::CurveComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A separate transaction, so undoing the toggle leaves the edits of the preceding presses in
    // place.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("Toggle edge");

    if (getWidth() > 0)
    {
        const auto k = mapping.findPointAt (toNormalised (e.position), hitRadius());
        if (k >= 0)
        {
            auto point = mapping.getTree().getChild (k);
            // A point without the property counts as false, so its first double click stores true.
            point.setProperty ("edge", ! (bool) point.getProperty ("edge", false), undoManager);
        }
    }
    repaint();
}

bool ModMaximizeComponent::CurveComponent::hitTest (int x, int y)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const double u = (x - 1.0) / (w - 2.0);
    // Only the vertical distance to the curve counts: with a pointRadius of 10, pixels less than
    // 25 px above or below it are accepted. Elsewhere the result is false and JUCE offers the
    // event to the component underneath.
    return std::abs (y - 1.0 - (h - 2.0) * mapping.getCurveValue (u)) < 2.5 * pointRadius;
}

void ModMaximizeComponent::CurveComponent::paint (juce::Graphics& g)
{
    const auto pw = getWidth() - 2 * plotInset;
    // Not const, because the start text takes its strip off this height before the end text is
    // placed.
    auto ph = getHeight() - 25;
    const auto colour = highlighted ? curveColour.brighter (0.4f) : curveColour;
    g.setColour (colour);

    if (pw > 0)
    {
        juce::Path path;
        path.startNewSubPath ((float) plotInset, (float) (plotInset + ph * mapping.getCurveValue (0.0)));
        // One sample per pixel column. For a plot 400 px wide s runs from 0 to 0.9975, so the
        // curve is never read at 1 here.
        for (int i = 0; i < pw; ++i)
        {
            const double s = (double) i / pw;
            path.lineTo ((float) (plotInset + s * pw), (float) (plotInset + ph * mapping.getCurveValue (s)));
        }
        if (pw >= 1)
            g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    const auto& points = mapping.getPoints();
    for (size_t i = 0; i < points.size(); ++i)
    {
        const juce::Point<float> centre ((float) (plotInset + pw * points[i].x), (float) (plotInset + ph * points[i].y));
        const auto box = juce::Rectangle<float> (2 * pointRadius, 2 * pointRadius).withCentre (centre);
        // Comparing with draggedIndex relies on getPoints() having the order of the tree's
        // children. The held point is filled, the others are rings.
        if ((int) i == draggedIndex)
            g.fillEllipse (box);
        else
            g.drawEllipse (box, 3.0f);
    }

    g.setColour (curveColour);
    g.setFont (g.getCurrentFont().withHeight (12.0f));
    const auto pwClamped = juce::jmax (0, pw);
    if (mapping.getStartText().isNotEmpty())
    {
        // The start text sits at the bottom of the plot and is served first. With a plot 20 px
        // high it takes 15, and the end text at the top gets the remaining 5, so the two do not
        // overlap.
        const auto strip = juce::jmin (juce::jmax (0, ph), 15);
        g.drawText (mapping.getStartText(), plotInset, plotInset + ph - strip, pwClamped, strip, mapping.getJustification(), true);
        ph -= strip;
    }
    if (mapping.getEndText().isNotEmpty())
        g.drawText (mapping.getEndText(), plotInset, plotInset, pwClamped, juce::jmin (juce::jmax (0, ph), 15),
                    mapping.getJustification(), true);
}

void ModMaximizeComponent::CurveComponent::resized()
{
    // A twentieth of the height, but at least 5: a view 240 px high gets 12, and one below 100 px
    // gets 5. Drawing, hitRadius() and hitTest() all scale with it.
    pointRadius = juce::jmax (5.0f, juce::jmin (getHeight() / 20.0f, (float) getWidth()));
}

ModMaximizeComponent::ModMaximizeComponent (trv::ModulatedEffect& effectToEdit, juce::UndoManager* undoManager)
    : m_vBlank (this, [this] { refreshLiveValue(); }), effect (effectToEdit)
{
    tsy::applyConfigToComponent (*this, catalogueRow ("mapping_area"));

    const auto numCurves = effect.getNumModulations();
    for (size_t i = 0; i < numCurves; ++i)
    {
        auto& curve = effect.getModulation (i);
        auto view = std::make_unique<CurveComponent> (curve, undoManager);
        view->setMouseCursor (juce::MouseCursor::CrosshairCursor);
        view->setCurveColour (curveColourFor (i));
        addAndMakeVisible (*view);
        tsy::applyConfigToComponent (*view, catalogueRow ("mapping_area"));

        auto widget = std::make_unique<ValueWidget>();
        // Reads the colour back from the view, so setCurveColour() must have run before.
        widget->setColour (juce::Label::backgroundColourId, view->curveColour.darker (0.4f));
        widget->name = curve.getName();

        // An empty function means the effect has no text conversion of its own for this parameter;
        // the value is then shown as a number with one decimal.
        if (auto toText = effect.getValueToStringFunc (i))
            widget->valueText = formatMappedValueWithUnit (curve, effect, *view, std::move (toText));
        else
            widget->valueText = formatMappedValue (curve, effect, *view);

        addAndMakeVisible (*widget);
        // Moving the unique_ptr does not move the view, so the reference held by the widget's
        // closure stays valid.
        curves.push_back (std::move (view));
        widgets.push_back (std::move (widget));
    }
    // Gives paint() a real value before the first frame callback, which then repaints only if the
    // modulator has moved.
    lastLiveValue = readLiveValue();
}

ModMaximizeComponent::~ModMaximizeComponent() = default;

void ModMaximizeComponent::setName (const juce::String& newName)
{
    juce::Component::setName (newName);
    for (auto& view : curves)
        view->setName (newName);
}

float ModMaximizeComponent::readLiveValue() const
{
    return liveModulatorValue (effect);
}

void ModMaximizeComponent::refreshLiveValue()
{
    const auto v = readLiveValue();
    // lastLiveValue stays as it is on this path, so slow drift is measured against the value last
    // drawn and is shown once it adds up.
    if (juce::approximatelyEqual (v, lastLiveValue))
        return;
    // Only the line's old and new place and the texts that read the value.
    repaint (liveValueArea (lastLiveValue).getUnion (liveValueArea (v)));
    // Stored only after the repaint above, which needs the old value to clear the old line.
    lastLiveValue = v;
    for (auto& widget : widgets)
        widget->refreshText();
}

namespace
{
struct LiveValueMarks
{
    float x;
    juce::Rectangle<float> label;
};

// The live line's x and the box of its label in a plot area, for value v.
LiveValueMarks liveValueMarks (juce::Rectangle<int> plotArea, float v)
{
    const auto px = (float) plotArea.getX();
    const auto pw = (float) plotArea.getWidth();
    const auto ph = (float) plotArea.getHeight();
    // Uses the same 15 px side inset as the curve views, so the line crosses a curve at x = v. For
    // a plot at 5 that is 430 wide, v = 0.25 gives 5 + 15 + 100 = 120.
    const auto x = px + 15.0f + (pw - 30.0f) * juce::jlimit (0.0f, 1.0f, v);

    // The 60 px label is centred on the line, then pushed back inside the plot. With the plot from
    // 5 to 435, v = 0 puts it at 5 instead of -10, and v = 1 at 375 instead of 390. In a plot
    // narrower than 60 px the right edge wins.
    auto labelX = juce::jmax (px, x - 30.0f);
    if (plotArea.getRight() < 60.0f + labelX)
        labelX = (float) plotArea.getRight() - 60.0f;
    return { x, { labelX, (float) plotArea.getY() + ph - 17.0f, 60.0f, 12.0f } };
}
} // namespace

juce::Rectangle<int> ModMaximizeComponent::liveValueArea (float v) const
{
    const auto marks = liveValueMarks (plotArea, v);
    // The line or the dot, whichever is wider, and a pixel of antialiasing.
    const auto halfWidth = juce::jmax (guiProps.liveLineWidth / 2.0f, 4.0f) + 1.0f;
    // Has to cover whatever paint() draws that depends on the value, or a moving line leaves
    // traces. The default line width of 2 gives a half width of 5, set by the dot's radius of 4
    // plus one.
    const juce::Rectangle<float> line (marks.x - halfWidth, (float) plotArea.getY(), 2.0f * halfWidth, (float) plotArea.getHeight());
    return line.getUnion (marks.label.expanded (1.0f)).getSmallestIntegerContainer();
}

juce::String ModMaximizeComponent::modulatorText (int modulator, float q)
{
    const auto percentFrom = [q] (const char* below, const char* above)
    {
        // Distance from the middle, in percent: for modulator 7, 0.75 reads 25%R and 0.3 reads
        // 20%L. Exactly 0.5 takes the lower side and reads 0%L.
        return q > 0.5f ? juce::String (juce::roundToInt ((q - 0.5f) * 100.0f)) + above
                        : juce::String (juce::roundToInt ((0.5f - q) * 100.0f)) + below;
    };
    const juce::String degree = juce::String::charToString ((juce::juce_wchar) 0x00b0);

    switch (modulator)
    {
        case 1: return "Static";
        case 2:
        // A q of 0.5 reads 0.87 r here and 866 m in the next case, which scales by a further 1000
        // and rounds to a whole number.
        case 4: return juce::String (q * 1.7320508, 2) + " r";
        case 3:
        case 5: return juce::String (juce::roundToInt (q * 1.7320508 * 1000.0)) + " m";
        case 6: return percentFrom ("%F", "%R");
        case 7: return percentFrom ("%L", "%R");
        case 8: return juce::String (juce::roundToInt (q * 100.0f)) + " %";
        case 9: return juce::String (juce::roundToInt (q * 360.0f)) + degree;
        case 10: return juce::String (juce::roundToInt (q * 90.0f)) + degree;
        case 11: return juce::String (q * 343.0, 2) + " m/s";
        default: return "Invalid Modulator";
    }
}

void ModMaximizeComponent::paint (juce::Graphics& g)
{
    const tsy::ColourPalette palette;
    g.fillAll (palette.get (2));
    if (curves.empty())
        return;

    const auto plot = plotArea.toFloat();
    g.setColour (palette.get (1));
    g.fillRoundedRectangle (plot, 10.0f);
    g.setColour (palette.get (0));
    g.drawRoundedRectangle (plot, 10.0f, 1.0f);

    const juce::Graphics::ScopedSaveState saved (g);
    g.setColour (palette.get (21));

    // The value the last refresh took: the areas it repaints are where that value draws.
    const auto v = lastLiveValue;
    const auto px = (float) plotArea.getX();
    const auto py = (float) plotArea.getY();
    const auto pw = (float) plotArea.getWidth();
    const auto ph = (float) plotArea.getHeight();
    const auto marks = liveValueMarks (plotArea, v);
    const auto x = marks.x;
    const auto lineWidth = guiProps.liveLineWidth;

    g.fillRect (juce::Rectangle<float> (x - lineWidth / 2.0f, py, lineWidth, ph - 27.0f));
    // The bar is centred 27 px above the plot's bottom, where the curve views have y = 1. For a
    // plot 267 px high a view is 250 high and its curve area ends at 15 + 225 = 240, which is 267
    // - 27.
    g.fillRect (juce::Rectangle<float> (px + 15.0f, py + ph - 28.0f, pw - 30.0f, 2.0f));
    g.fillEllipse (x - 4.0f, py + ph - 31.0f, 8.0f, 8.0f);

    if (auto* look = dynamic_cast<tsy::gui::PellamLook*> (&getLookAndFeel()))
        g.setFont (look->getLookFont (12.0f, {}, 0.02f));

    g.drawText (modulatorText (effect.getModulator(), v), marks.label, juce::Justification::centred, true);
}

void ModMaximizeComponent::resized()
{
    auto inner = juce::Rectangle<int> (5, 5, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - 10));
    // A component 320 px high leaves 310 inside the margins: 43 for the value strip and 267 for
    // the plot. The limits to 0 keep very small sizes from turning negative.
    const auto strip = inner.removeFromBottom (juce::jmin (inner.getHeight(), 43));
    valueStrip = juce::Rectangle<int> (strip.getX(), strip.getY() + 5, strip.getWidth(), juce::jmax (0, strip.getHeight() - 10));
    plotArea = inner;

    for (auto& view : curves)
        view->setBounds (plotArea.getX(), plotArea.getY(), plotArea.getWidth(), juce::jmax (0, plotArea.getHeight() - 17));

    auto remaining = valueStrip;
    // Slots are cut from the right, starting with the last widget, so that reading from the left
    // gives the order of the curves. When space runs out the first widgets shrink: of three in 200
    // px, the slots are 95, 95 and 10, and the first widget ends up with no width.
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it)
    {
        const auto slot = remaining.removeFromRight (juce::jmin (95, remaining.getWidth()));
        (*it)->setBounds (slot.getX() + 5, valueStrip.getY() + 5, juce::jmax (0, slot.getWidth() - 10),
                          juce::jmax (0, valueStrip.getHeight() - 5));
    }
}
} // namespace trv::gui
