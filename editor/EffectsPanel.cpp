#include "editor/EffectsPanel.h"

#include "toolkit/ColourPalette.h"

namespace trv::gui
{
EffectsPanel::EffectsPanel (trv::AudioEngine& engineToUse)
    : engine (engineToUse), chainTree (engine.renderer.getTree())
{
    updateEffects();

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

void EffectsPanel::paint (juce::Graphics& g)
{
    g.fillAll (tsy::ColourPalette().get (2));
}

void EffectsPanel::resized()
{
    viewport.setBounds (getLocalBounds().reduced (5, 13).withTrimmedTop (53).withTrimmedBottom (53));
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
    if (parent == chainTree)
        updateEffects();
}

void EffectsPanel::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == chainTree)
        updateEffects();
}

void EffectsPanel::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent == chainTree)
        updateEffects();
}

void EffectsPanel::valueTreeRedirected (juce::ValueTree&)
{
    updateEffects();
}
} // namespace trv::gui
