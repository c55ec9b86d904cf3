/*
 * Fills the top strip: the constructor creates the icon buttons, resized places them from the
 * right edge inwards around a preset bar with fixed side margins, and paint draws the backdrop,
 * separator and title. Undo and redo go straight to the processor's undo manager, while the about
 * action works on the main panel's about panel. The strip keeps references to both, so they must
 * outlive it.
 */
#include "editor/HeaderBar.h"

#include "core/TravulonProcessor.h"
#include "editor/EditorSupport.h"
#include "editor/MainPanel.h"
#include "toolkit/ResourceCache.h"

namespace trv::gui
{
namespace
{
    constexpr int buttonWidth = 53;
    constexpr int buttonEdgeIndent = 16;
    constexpr int presetBarX = 430;
    constexpr int presetBarHeight = 43;
    constexpr float titleHeight = 32.0f;
    constexpr float titleKerning = 0.04f;
} // namespace

HeaderBar::HeaderBar (trv::TravulonProcessor& p, MainPanel& panel)
    : processor (p), mainPanel (panel), presetPanel (p.engine.presetManager, panel)
{
    setLookAndFeel (&headerLook);

    const auto normal = paletteColour (processor, tsy::ColourPalette::track);
    const auto highlight = paletteColour (processor, tsy::ColourPalette::text);
    const auto makeButton = [&] (std::unique_ptr<juce::DrawableButton>& button, const char* key,
                                 std::function<void()> action) {
        ResourceCache::setupIconButton (button, catalogueRow (key), normal, highlight, std::move (action));
        button->setEdgeIndent (buttonEdgeIndent);
        addAndMakeVisible (*button);
    };
    makeButton (undoButton, "undo", [this] { processor.undoManager.undo(); });
    makeButton (redoButton, "redo", [this] { processor.undoManager.redo(); });
    makeButton (aboutButton, "about", [this] { showAbout(); });
    makeButton (settingsButton, "settings", {});

    addAndMakeVisible (presetPanel);
}

HeaderBar::~HeaderBar()
{
    // headerLook is a member and is destroyed before the Component base, so the base must let go
    // of it first.
    setLookAndFeel (nullptr);
}

void HeaderBar::showAbout()
{
    mainPanel.updateUpdateNotice();
    // The result of the refresh is ignored: the user asked for the panel, so it opens with or
    // without a version to announce.
    mainPanel.aboutPanel.setVisible (true);
    mainPanel.aboutPanel.toFront (true);
}

void HeaderBar::resized()
{
    // rest is the right edge still free. At width 1000 the buttons start at 947, 894, 841 and 788;
    // at width 100 the second gets the last 47 pixels and the others none.
    int rest = getWidth();
    for (auto* button : { aboutButton.get(), settingsButton.get(), redoButton.get(), undoButton.get() })
    {
        const int width = std::min (rest, buttonWidth);
        rest -= width;
        button->setBounds (rest, 0, width, getHeight());
    }

    presetPanel.setBounds (presetBarX, (getHeight() - presetBarHeight) / 2, getWidth() - 2 * presetBarX, presetBarHeight);
}

void HeaderBar::paint (juce::Graphics& g)
{
    auto& look = processor.defaultLook->getLook();
    const int w = getWidth();
    const int h = getHeight();

    g.fillAll (paletteColour (processor, tsy::ColourPalette::darkPanel));

    const int line = std::min (h, sizes.separatorWidth);
    const int contentHeight = h - line;
    const auto centreY = static_cast<float> (contentHeight) / 2.0f;
    // The second point lies on the left edge, so the radial glow has a radius of half the width.
    // The cast picks the 0..255 overload of withAlpha: 13 of 255, about 5 percent.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x0d)),
                                             static_cast<float> (w) / 2.0f, centreY, juce::Colours::white.withAlpha (0.0f),
                                             0.0f, centreY, true));
    g.fillAll();

    // Drawn after the glow so that the glow does not tint the line.
    g.setColour (paletteColour (processor, tsy::ColourPalette::separator));
    g.fillRect (0, contentHeight, w, line);

    auto font = look.getProviderFont (tsy::Fonts::header, titleHeight, {}).withPointHeight (titleHeight);
    font.setExtraKerningFactor (titleKerning);
    g.setFont (font);
    g.setColour (paletteColour (processor, tsy::ColourPalette::lightGrey));
    const int x0 = sizes.gap + sizes.margin;
    g.drawText ("TRAVULON", juce::Rectangle<int> (x0, 0, std::max (0, w - x0), contentHeight), juce::Justification::left,
                false);
}
} // namespace trv::gui
