/*
 * Shows the effect chain as a scrolling column of rows and turns clicks and drags into edits of
 * the chain tree. Edits go to the tree and not to the rows: adding, moving or removing a child
 * calls the tree listener methods, which rebuild the rows in updateEffects and place them in
 * layoutEffects. The popup offers ready-made effect trees, and a click on one passes its tree to
 * addEffectFromTemplate, which appends it and closes the popup. While the popup is open, the panel
 * listens to the desktop's mouse events so that a press elsewhere closes it.
 */
#include "editor/EffectsPanel.h"

#include "dsp/MappingCurve.h"
#include "dsp/ResonantFilter.h"
#include "dsp/ShelfFilter.h"
#include "dsp/SmoothedDelayLine.h"
#include "editor/EditorSupport.h"
#include "services/Config.h"
#include "toolkit/ColourPalette.h"
#include "toolkit/ResourceCache.h"
#include "toolkit/StatusLabel.h"

namespace trv::gui
{
namespace
{
    // The panel and its popup share one background: a rounded body that leaves
    // the bottom 5 px free.
    void paintPanelBackground (juce::Graphics& g, int width, int height)
    {
        const tsy::ColourPalette palette;
        // Below 6 px the body gets no height at all, so it cannot turn negative; at 6 px it is 1
        // px high.
        const auto area = juce::Rectangle<int> (0, 0, width, height < 6 ? 0 : height - 5).toFloat();
        g.setColour (palette.get (2));
        g.fillRoundedRectangle (area, 10.0f);
        g.setColour (palette.get (18));
        g.drawRoundedRectangle (area, 10.0f, 1.0f);
    }

    // An "Effect" tree with one mapping of the given points, added in order.
    juce::ValueTree makeMappedEffect (const char* type, int modulator, MappingCurve mapping,
                                      std::initializer_list<CurvePoint> points)
    {
        juce::ValueTree effect ("Effect");
        // Built without an undo manager: the finished tree enters the undo history as a whole when
        // it is appended to the chain.
        effect.setProperty ("Type", type, nullptr);
        effect.setProperty ("Modulator", modulator, nullptr);
        mapping.attachToEffect (effect);
        for (const auto& point : points)
            mapping.addPoint ({ point.x, point.y }, point.edge, nullptr);
        return effect;
    }
} // namespace

void DeleteBar::setHovered (bool shouldBeHovered)
{
    // Each drag event sets the same state again, so an unchanged one must not cause a repaint.
    if (hovered == shouldBeHovered)
        return;
    hovered = shouldBeHovered;
    repaint();
}

void DeleteBar::mouseUp (const juce::MouseEvent& e)
{
    // The delete bar is given no onClick, and calling an empty std::function would throw, hence
    // the test.
    if (! e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}

void DeleteBar::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (hovered ? colour.brighter (0.2f) : colour);
    g.fillRoundedRectangle (bounds, 10.0f);
    g.setColour (tsy::ColourPalette().get (18));
    g.drawRoundedRectangle (bounds, 10.0f, 1.0f);

    g.setColour (juce::Colour (0xffc2c2c2));
    if (auto* look = dynamic_cast<tsy::Look*> (&getLookAndFeel()))
        g.setFont (look->getLookFont (16.0f, {}, 0.02f));
    g.drawText (text, getLocalBounds().reduced (15), justification, true);

    if (icon != nullptr)
    {
        // The icon goes to the end opposite left-justified text, which is the right; with another
        // justification it goes to the left.
        const auto placement = juce::RectanglePlacement::yMid
                               | (justification == juce::Justification::left ? juce::RectanglePlacement::xRight
                                                                                : juce::RectanglePlacement::xLeft);
        icon->drawWithin (g, getLocalBounds().reduced (10).toFloat(), placement, 1.0f);
    }
}

void DraggableButton::mouseUp (const juce::MouseEvent& e)
{
    // Button's own mouseUp is not called from here, so the disabled state has to be checked by
    // hand.
    if (e.mouseWasDraggedSinceMouseDown() || ! isEnabled())
        return;

    // Adding closes the popup and so deletes this button: keep the callback
    // alive until it returns, and touch nothing of the button afterwards.
    if (const auto add = onAdd)
        add (e);
}

EffectsPopup::EffectsPopup (EffectsPanel& owner) : panel (owner), buttonColour (tsy::ColourPalette().get (22))
{
    // The second argument of makeMappedEffect is an item id of the row's modulator box: 3 is "Real
    // Distance", 4 "Distance from Screen" and 5 "Real Distance Screen". The order of the calls is
    // the order on screen.
    addEffectButton ("Delay", "Drag to add a delay to achieve a Doppler effect", "eff_delay_svg",
                     makeMappedEffect ("Delay", 3, makeDelayTimeMapping(),
                                       { { 0.0, 1.0, true }, { 1.0, 1.0, true } }));
    addEffectButton ("Gain", "Drag to add a modulated gain for distance attenuation", "eff_gain_svg",
                     makeMappedEffect ("Gain", 5, MappingCurve ("Gain", { -80.0, 0.0 }, 0.0, "dB"),
                                       { { 0.0, 0.0, false }, { 0.75, 0.25, false }, { 1.0, 0.5, true } }));
    addEffectButton ("High Shelf", "Drag to create a roll-off effect", "eff_highshelf_svg", makeShelfEffectState (true));
    addEffectButton ("Low Shelf", "Drag to add a low shelf eq", "eff_lowshelf_svg", makeShelfEffectState (false));
    addEffectButton ("High Pass", "Drag to add a high pass filter", "eff_highpass_svg", makeFilterEffectState (1));
    addEffectButton ("Band Pass", "Drag to add a band pass filter", "eff_peak_svg", makeFilterEffectState (2));
    addEffectButton ("Low Pass", "Drag to add a low pass filter", "eff_lowpass_svg", makeFilterEffectState (0));
    addEffectButton ("LFE gain", "Drag to control the LFE level", "eff_peak_svg",
                     makeMappedEffect ("LFE", 4, MappingCurve ("LFE", { -80.0, 0.0 }, 1.0, "dB"),
                                       { { 0.0, 0.0, false }, { 0.75, 0.4, false }, { 1.0, 0.7, true } }));
}

void EffectsPopup::addEffectButton (const juce::String& label, const juce::String& tooltip, const char* iconName,
                                    juce::ValueTree effectTemplate)
{
    auto button = std::make_unique<DraggableButton> ("drag_effect", juce::DrawableButton::ImageAboveTextLabel);
    button->setColour (juce::TextButton::buttonColourId, buttonColour);
    button->setColour (juce::DrawableButton::textColourId, buttonColour);
    button->setColour (juce::DrawableButton::textColourOnId, buttonColour);
    // The icon also fills the disabled slot; without it JUCE would draw the normal image faded on
    // a refused entry.
    if (auto* icon = ResourceCache::getSharedDrawable (iconName, buttonColour))
        button->setImages (icon, nullptr, nullptr, icon);
    button->setButtonText (label);
    button->setTooltip (tooltip);

    // An entry the chain cannot take is shown disabled, with the reason.
    if (const auto fault = EffectRenderer::findAdditionFault (panel.chainTree, effectTemplate); fault.isNotEmpty())
    {
        button->setEnabled (false);
        button->setTooltip (fault);
        // A later fault overwrites an earlier one, so showEffectsPopup reports the last.
        refusal = fault;
    }

    // The button may outlive the panel only briefly, and then adds nothing.
    button->onAdd = [weakPanel = juce::Component::SafePointer<EffectsPanel> (&panel),
                     effectTemplate] (const juce::MouseEvent&)
    {
        if (weakPanel != nullptr)
            weakPanel->addEffectFromTemplate (effectTemplate);
    };

    addAndMakeVisible (*button);
    buttons.push_back (std::move (button));
}

void EffectsPopup::paint (juce::Graphics& g)
{
    paintPanelBackground (g, getWidth(), getHeight());
}

void EffectsPopup::resized()
{
    // Each button takes at least 80 by 80 px plus a 5 px margin all round, so 90 by 90. The
    // popup's height of 200 less 5 at both edges leaves 190, enough for two lines. The eight
    // buttons therefore need four to a line, which takes 360 px of inner width.
    juce::FlexBox flex;
    flex.flexDirection = juce::FlexBox::Direction::row;
    flex.flexWrap = juce::FlexBox::Wrap::wrap;
    flex.alignContent = juce::FlexBox::AlignContent::stretch;
    flex.alignItems = juce::FlexBox::AlignItems::flexStart;
    flex.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    for (const auto& button : buttons)
        flex.items.add (juce::FlexItem (*button).withMinWidth (80.0f).withMinHeight (80.0f).withFlex (1.0f, 1.0f).withMargin (5.0f));
    flex.performLayout (getLocalBounds().reduced (5));
}

EffectsPanel::EffectsPanel (trv::AudioEngine& engineToUse)
    : engine (engineToUse), chainTree (engine.renderer.getTree())
{
    updateEffects();

    tsy::applyConfigToComponent (addEffectBar, catalogueRow ("add_effect"));
    addEffectBar.text = "Add Effect";
    addEffectBar.justification = juce::Justification::left;
    addEffectBar.onClick = [this] { showEffectsPopup(); };
    addEffectBar.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addEffectBar.colour = juce::Colour (0xff0b0c0b);
    addAndMakeVisible (addEffectBar);

    tsy::applyConfigToComponent (deleteBar, catalogueRow ("delete_effect"));
    deleteBar.text = "Move Effect here to Delete";
    deleteBar.colour = juce::Colour (0xff190b0b);
    if (auto* trash = ResourceCache::getSharedDrawable ("cc_btn_trash_svg", tsy::ColourPalette().get (22)))
        deleteBar.icon = trash->createCopy();
    addAndMakeVisible (deleteBar);

    // The false keeps the viewport from deleting rowContainer, which is a member of the panel.
    viewport.setViewedComponent (&rowContainer, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, tsy::ColourPalette().get (3));
    addAndMakeVisible (viewport);

    // The first rows were built by the direct call above; from here on, changes to the tree
    // rebuild them.
    chainTree.addListener (this);
}

EffectsPanel::~EffectsPanel()
{
    // An open popup leaves the panel among the desktop's mouse listeners.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    chainTree.removeListener (this);
    rows.clear();
}

void EffectsPanel::updateEffects()
{
    // Remembers which effects had their editor open, since that state lives in the rows and is
    // lost with them.
    juce::Array<juce::ValueTree> openTrees;
    for (const auto& row : rows)
        if (row->isMaximized())
            openTrees.add (row->effectTree);

    // Deletes every row, possibly including the one whose mouseUp led here. Callers must not use a
    // row reference after a change to the chain's children.
    rows.clear();

    for (auto child : chainTree)
    {
        auto row = std::make_unique<trv::ModComponent> (engine, child, guiProps);
        row->onDrop = [this] (trv::ModComponent& r, const juce::MouseEvent& e) { handleEffectDrop (r, e); };
        row->onDrag = [this] (trv::ModComponent& r, const juce::MouseEvent& e) { handleEffectDrag (r, e); };
        rowContainer.addAndMakeVisible (*row);

        // Same tree object, not equal contents: a replaced tree comes back closed.
        for (const auto& open : openTrees)
            if (open == row->effectTree)
            {
                // This already calls layoutEffects, before the row has joined the list. The call
                // after the loop does the layout that counts.
                row->setMaximized (true);
                break;
            }

        rows.push_back (std::move (row));
    }

    layoutEffects();
}

void EffectsPanel::layoutEffects()
{
    const auto viewWidth = viewport.getWidth();
    const auto viewHeight = viewport.getHeight();

    if (rows.empty())
    {
        rowContainer.setSize (viewWidth, viewHeight);
        return;
    }

    // An open row counts with its editor. For three rows with the second open, the total is 3 *
    // rowHeight + editorHeight; the editor then starts at 2 * rowHeight and the third row at 2 *
    // rowHeight + editorHeight.
    int total = 0;
    for (const auto& row : rows)
        total += rowHeight + (row->isMaximized() ? editorHeight : 0);

    // Only a column taller than the view needs the scroll bar, so only then do the rows give up
    // width for it.
    if (total > viewHeight)
        rowContainer.setSize (viewWidth - (scrollBarThickness + guiProps.scrollBarGap), total);
    else
        rowContainer.setSize (viewWidth, viewHeight);

    const auto width = rowContainer.getWidth();
    int y = 0;
    int remaining = rowContainer.getHeight();
    auto place = [&] (juce::Component& component, int wanted)
    {
        const auto h = juce::jmin (remaining, wanted);
        component.setBounds (0, y, width, h);
        y += h;
        remaining -= h;
    };

    for (const auto& row : rows)
    {
        place (*row, rowHeight);
        if (row->maximizeComponent != nullptr)
            place (*row->maximizeComponent, editorHeight);
    }

    viewport.resized();
    repaint();
}

void EffectsPanel::showEffectsPopup()
{
    if (popup == nullptr)
    {
        // Each opening after a close builds a new popup, so its templates are fresh trees and its
        // entries are checked against the chain as it is now. It is added hidden and shown once it
        // has its bounds.
        popup = std::make_unique<EffectsPopup> (*this);
        addChildComponent (*popup);
    }

    popup->setBounds (addEffectBar.getX(), addEffectBar.getY(), addEffectBar.getWidth(), 200);
    popup->setVisible (true);
    if (popup->refusal.isNotEmpty())
        tsy::StatusLabel::warnNear (*this, popup->refusal);
    // The add bar opens the popup on mouse up, so the press that led here has already been
    // delivered and cannot close it again.
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

void EffectsPanel::addEffectFromTemplate (const juce::ValueTree& effectTemplate)
{
    // Comes first so that every path through the method stops listening. An invalid tree is the
    // request to close the popup without adding anything.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);

    // Checked again because the chain may have changed since the popup judged its entries.
    const auto fault = effectTemplate.isValid() ? EffectRenderer::findAdditionFault (chainTree, effectTemplate) : juce::String();
    if (fault.isNotEmpty())
        tsy::StatusLabel::warnNear (*this, fault);
    else if (effectTemplate.isValid())
    {
        auto* undoManager = engine.getUndoManager();
        if (undoManager != nullptr)
            undoManager->beginNewTransaction ("Drop new effect");
        // The template itself becomes the chain's child; the popup built it for this.
        chainTree.appendChild (effectTemplate, undoManager);
    }

    // Deletes the popup together with the button whose click may have led here, so it comes last.
    // The callback copy held in DraggableButton::mouseUp keeps effectTemplate alive until then.
    popup.reset();
}

// A press on one of the popup's buttons must leave it open, because the button adds its effect on
// mouse up and has to exist until then.
void EffectsPanel::mouseDown (const juce::MouseEvent& e)
{
    // The popup counts as outside itself: a press between its buttons closes it too.
    if (popup != nullptr && ! popup->isParentOf (e.originalComponent))
        addEffectFromTemplate ({});
}

void EffectsPanel::handleEffectDrag (trv::ModComponent&, const juce::MouseEvent&)
{
    // The bar is lit for the whole drag, wherever the row is, and goes dark again at the drop.
    deleteBar.setHovered (true);
}

void EffectsPanel::handleEffectDrop (trv::ModComponent& row, const juce::MouseEvent& e)
{
    deleteBar.setHovered (false);
    auto* undoManager = engine.getUndoManager();

    // Neither edit begins a transaction: the drop joins the current one.
    const auto barOnScreen = deleteBar.localAreaToGlobal (deleteBar.getLocalBounds());
    // The event's own position is relative to the dragged row, so both sides are compared in
    // screen coordinates.
    if (barOnScreen.contains (e.getScreenPosition()))
    {
        const auto index = chainTree.indexOf (row.effectTree);
        // The listener rebuilds the rows during this call, so row must not be used after it; the
        // same holds for moveChild below.
        if (index >= 0)
            chainTree.removeChild (index, undoManager);
    }
    else
    {
        // The new index is the number of other rows whose top lies above the dropped one. With
        // tops at 0, 44 and 88, dropping the first row at 60 passes only the second, so it moves
        // from 0 to 1. Dropping the third at 30 leaves only the first above it, so it moves from 2
        // to 1.
        int oldIndex = -1, newIndex = 0;
        for (int i = 0; i < (int) rows.size(); ++i)
        {
            if (rows[(size_t) i].get() == &row)
                oldIndex = i;
            else if (rows[(size_t) i]->getY() < row.getY())
                ++newIndex;
        }
        if (oldIndex >= 0 && oldIndex != newIndex)
            chainTree.moveChild (oldIndex, newIndex, undoManager);
    }

    // A move or a deletion has rebuilt the rows through the tree listener; a
    // drop that changed nothing puts the dragged row back in its place.
    layoutEffects();
}

void EffectsPanel::paint (juce::Graphics& g)
{
    paintPanelBackground (g, getWidth(), getHeight());
}

void EffectsPanel::resized()
{
    // At 300 by 400 the inner area is 290 by 374 from y 13. Each bar takes 53 px, of which 43 are
    // drawn, and the viewport keeps the 268 px from y 66 to 334.
    auto inner = juce::Rectangle<int> (5, 13, getWidth() - 10, juce::jmax (0, getHeight() - 26));
    addEffectBar.setBounds (inner.removeFromTop (53).reduced (0, 5));
    deleteBar.setBounds (inner.removeFromBottom (53).reduced (0, 5));
    viewport.setBounds (inner);
    layoutEffects();
}

// Reports changes at any depth below the chain. The set of rows is unchanged, so repainting is
// enough: a row asks its model for the bypass state each time it paints.
void EffectsPanel::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    repaint();
    for (const auto& row : rows)
        row->repaint();
}

void EffectsPanel::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    // Children are also added deeper down, inside an effect. Rebuilding for those would delete an
    // open mapping editor and replace it with a new one, so only the chain's own children count.
    parent == chainTree ? updateEffects() : repaint();
}

void EffectsPanel::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    parent == chainTree ? updateEffects() : repaint();
}

void EffectsPanel::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    parent == chainTree ? updateEffects() : repaint();
}

void EffectsPanel::valueTreeRedirected (juce::ValueTree&)
{
    // chainTree now refers to a different tree, while the rows still show children of the previous
    // one.
    updateEffects();
}
} // namespace trv::gui
