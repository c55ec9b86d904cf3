/*
 * Lays out and draws a panel of four rotary knobs bound to engine parameters, and stacks it above
 * a position panel. WorldPanel sets each knob up from its catalogue row and ties it to the
 * parameter state through an attachment; resized() places the knobs in two rows, and paint() draws
 * the separator and headings behind them from its own measurements. The two methods share no
 * layout values, so a change to the spacing in one may need a matching change in the other.
 */
#include "editor/AnimatePanel.h"

#include "core/AudioEngine.h"
#include "editor/EditorSupport.h"
#include "editor/MainPanel.h"
#include "services/Config.h"
#include "toolkit/BaseComponent.h"
#include "toolkit/PellamLook.h"

namespace trv::gui
{
namespace
{
    constexpr int knobSize = 88;
    constexpr int edge = 18;
    constexpr int columnGap = 3;
    constexpr int bottomEdge = 13;
    constexpr int textBoxHeight = 18;
    // Stored in a knob's properties as its display mode; in this mode the text box is also made
    // read-only.
    constexpr int titleOnlyMode = 2;
} // namespace

WorldPanel::WorldPanel (trv::AudioEngine& engine)
    : scaleKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      scaleAttachment (std::make_unique<Attachment> (engine.getParameterState(), "scale", scaleKnob)),
      panBoxKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      panBoxAttachment (std::make_unique<Attachment> (engine.getParameterState(), "pan-box", panBoxKnob)),
      centerKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      centerAttachment (std::make_unique<Attachment> (engine.getParameterState(), "center", centerKnob)),
      speedLimitKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      speedLimitAttachment (std::make_unique<Attachment> (engine.getParameterState(), "speed-limit", speedLimitKnob))
{
    setupWorldKnob (scaleKnob, "scale", 1);
    setupWorldKnob (panBoxKnob, "pan-box", titleOnlyMode);
    setupWorldKnob (centerKnob, "center", titleOnlyMode);
    setupWorldKnob (speedLimitKnob, "speed-limit", 1);

    for (auto* knob : { &scaleKnob, &panBoxKnob, &centerKnob, &speedLimitKnob })
    {
        // Relies on the knob's name being its parameter ID. A name that matches no parameter gives
        // null, and -1 is stored as the index.
        auto* parameter = engine.getParameterState().getParameter (knob->getName());
        knob->getProperties().set ("paramID", parameter != nullptr ? parameter->getParameterIndex() : -1);
    }
}

void WorldPanel::setupWorldKnob (juce::Slider& slider, const char* key, int mode)
{
    tsy::applyConfigToComponent (slider, catalogueRow (key));
    slider.getProperties().set ("knob_show_value", mode);
    slider.getProperties().set ("knob_bi_polar", false);
    slider.setColour (juce::Slider::rotarySliderFillColourId, tsy::ColourPalette().get (9));
    // Angles run clockwise from the top, so the knob sweeps 270 degrees, from 225 to 495. The last
    // argument stops a drag at either end instead of letting it wrap round.
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, mode == titleOnlyMode, 60, textBoxHeight);
    // The text box is made again, so it picks up the properties set above.
    slider.sendLookAndFeelChange();
    addAndMakeVisible (slider);
}

void WorldPanel::resized()
{
    // Widens the text box from the 60 pixels of the set-up to the full 88 of the knob. The same
    // call sets the read-only flag, so the mode has to be read again to preserve it.
    for (auto* knob : { &scaleKnob, &panBoxKnob, &centerKnob, &speedLimitKnob })
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, tsy::getShowValueMode (*knob) == titleOnlyMode, knobSize, textBoxHeight);

    const int w = getWidth();
    const int h = std::max (getHeight(), 0);
    const int a = std::max (0, w - 2 * edge);
    const int w1 = std::min (a, knobSize);
    // The right column takes its width first and the left gets what remains after the gap. A width
    // of 220 leaves 184 inside the edges: both columns get 88, at x = 114 and x = 23. A width of
    // 180 leaves 144, and the left column shrinks to 53.
    const int w2 = std::min (a - w1 - std::min (a - w1, columnGap), knobSize);
    const int rightX = edge + a - w1;
    const int leftX = rightX - columnGap - w2;

    const int y1 = std::min (h, edge);
    const int h1 = std::max (std::min (h - edge, knobSize), 0);
    const int below = h - y1 - h1;
    // The lower row gives way first as the height falls. At 220 both rows are 88 high, at y = 18
    // and y = 119; at 150 the lower one has only 31 left and starts at 106.
    const int h2 = std::max (std::min (below - bottomEdge, knobSize), 0);
    // A panel too short for the lower row leaves it empty right under the upper row.
    const int y2 = std::max (y1 + h1, h - bottomEdge - h2);

    const auto place = [] (juce::Slider& knob, int x, int y, int cellW, int cellH) {
        // The knob keeps its full size and is centred on the cell, so in a smaller cell it
        // overhangs on both sides: a cell 31 high at y = 106 puts the knob at y = 78.
        knob.setBounds (x + (cellW - knobSize) / 2, y + (cellH - knobSize) / 2, knobSize, knobSize);
    };
    place (panBoxKnob, leftX, y1, w2, h1);
    place (centerKnob, rightX, y1, w1, h1);
    place (scaleKnob, leftX, y2, w2, h2);
    place (speedLimitKnob, rightX, y2, w1, h2);
}

void WorldPanel::paint (juce::Graphics& g)
{
    const tsy::ColourPalette palette;
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (palette.get (2));
    g.fillRoundedRectangle (bounds, 10.0f);
    g.setColour (palette.get (18));
    g.drawRoundedRectangle (bounds, 10.0f, 1.0f);

    const int e = std::max (0, getWidth() - 30);
    const int f = std::max (0, getHeight() - 30);
    g.fillRect (15, 15 + f / 2, e, sizes.separatorWidth);

    g.setColour (palette.get (22));
    // With any other look-and-feel the headings are drawn in the font the graphics context already
    // has.
    if (auto* look = dynamic_cast<tsy::gui::PellamLook*> (&getLookAndFeel()))
        g.setFont (juce::Font (look->getDefaultFont (16.0f, {})));
    // Capped at half the inner height so that the lower heading's height cannot turn negative. A
    // panel 220 high has its separator at y = 110 and the lower heading at 125.
    const int headingGap = std::min (f / 2, 15);
    g.drawText ("Stage", 15, 15, e, f / 2, juce::Justification::topLeft, true);
    g.drawText ("Sound", 15, 15 + f / 2 + headingGap, e, f / 2 - headingGap, juce::Justification::topLeft, true);
}

// The position panel is given the owner's scene editor during construction, so the owner's
// scenePanel has to be built before this panel.
AnimatePanel::AnimatePanel (trv::AudioEngine& engineToUse, MainPanel& owner)
    : engine (&engineToUse), mainPanel (&owner), worldPanel (engineToUse),
      positionPanel (engineToUse, owner.scenePanel.sceneEditor)
{
    addAndMakeVisible (worldPanel);
    addAndMakeVisible (positionPanel);
}

void AnimatePanel::resized()
{
    const int rest = std::max (0, getHeight() - 5);
    // The world panel is served first and the position panel takes the rest, aligned to the bottom
    // above a 5-pixel margin. A height of 700 gives 220 and 455 with a gap of 20 between them; at
    // 500 the position panel shrinks to 275 and the gap vanishes.
    const int wh = std::min (rest, 220);
    worldPanel.setBounds (0, 0, getWidth(), wh);
    const int ph = std::min (rest - wh, 455);
    positionPanel.setBounds (0, rest - ph, getWidth(), ph);
}
} // namespace trv::gui
