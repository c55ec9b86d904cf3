#include "editor/EffectsPanel.h"

#include "editor/EditorSupport.h"
#include "services/Config.h"
#include "toolkit/ColourPalette.h"
#include "toolkit/ResourceCache.h"

namespace trv::gui
{
void DeleteBar::setHovered (bool shouldBeHovered)
{
    if (hovered == shouldBeHovered)
        return;
    hovered = shouldBeHovered;
    repaint();
}

void DeleteBar::mouseUp (const juce::MouseEvent& e)
{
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
        const auto placement = juce::RectanglePlacement::yMid
                               | (justification == juce::Justification::left ? juce::RectanglePlacement::xRight
                                                                                : juce::RectanglePlacement::xLeft);
        icon->drawWithin (g, getLocalBounds().reduced (10).toFloat(), placement, 1.0f);
    }
}

EffectsPanel::EffectsPanel (trv::AudioEngine& engineToUse)
    : engine (engineToUse), chainTree (engine.renderer.getTree())
{
    updateEffects();

    tsy::applyConfigToComponent (deleteBar, catalogueRow ("delete_effect"));
    deleteBar.text = "Move Effect here to Delete";
    deleteBar.colour = juce::Colour (0xff190b0b);
    if (auto* trash = ResourceCache::getSharedDrawable ("cc_btn_trash_svg", tsy::ColourPalette().get (22)))
        deleteBar.icon = trash->createCopy();
    addAndMakeVisible (deleteBar);

    viewport.setViewedComponent (&rowContainer, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, tsy::ColourPalette().get (3));
    addAndMakeVisible (viewport);

    chainTree.addListener (this);
}

EffectsPanel::~EffectsPanel()
{
    chainTree.removeListener (this);
    rows.clear();
}

void EffectsPanel::updateEffects()
{
    juce::Array<juce::ValueTree> openTrees;
    for (const auto& row : rows)
        if (row->isMaximized())
            openTrees.add (row->effectTree);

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

    int total = 0;
    for (const auto& row : rows)
        total += rowHeight + (row->isMaximized() ? editorHeight : 0);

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

void EffectsPanel::handleEffectDrag (trv::ModComponent&, const juce::MouseEvent&)
{
    deleteBar.setHovered (true);
}

void EffectsPanel::handleEffectDrop (trv::ModComponent& row, const juce::MouseEvent& e)
{
    deleteBar.setHovered (false);
    auto* undoManager = engine.getUndoManager();

    // Neither edit begins a transaction: the drop joins the current one.
    const auto barOnScreen = deleteBar.localAreaToGlobal (deleteBar.getLocalBounds());
    if (barOnScreen.contains (e.getScreenPosition()))
    {
        const auto index = chainTree.indexOf (row.effectTree);
        if (index >= 0)
            chainTree.removeChild (index, undoManager);
    }
    else
    {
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

    updateEffects();
}

void EffectsPanel::paint (juce::Graphics& g)
{
    const tsy::ColourPalette palette;
    const auto area = juce::Rectangle<int> (0, 0, getWidth(), getHeight() < 6 ? 0 : getHeight() - 5).toFloat();
    g.setColour (palette.get (2));
    g.fillRoundedRectangle (area, 10.0f);
    g.setColour (palette.get (18));
    g.drawRoundedRectangle (area, 10.0f, 1.0f);
}

void EffectsPanel::resized()
{
    auto inner = juce::Rectangle<int> (5, 13, getWidth() - 10, juce::jmax (0, getHeight() - 26));
    inner.removeFromTop (53);
    const auto bottom = inner.removeFromBottom (53);
    deleteBar.setBounds (bottom.getX(), bottom.getY() + 5, bottom.getWidth(), juce::jmax (0, bottom.getHeight() - 10));
    viewport.setBounds (inner);
    layoutEffects();
}

void EffectsPanel::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    repaint();
    for (const auto& row : rows)
        row->repaint();
}

void EffectsPanel::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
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
    updateEffects();
}
} // namespace trv::gui
