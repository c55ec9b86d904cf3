/*
 * Builds the editor's panels on a live processor and checks two things: the exact pixel layout at
 * chosen sizes, and the link between controls and parameters in both directions. Layout tests set
 * a size and read the children's bounds, also at sizes too small for the content. Behaviour tests
 * send a click, a knob change or a parameter change and read the other side, running the message
 * loop where the effect may be posted. Where a test has both, the processor is declared before the
 * panel and so outlives it.
 */
#include <gtest/gtest.h>

#include "MessageLoopSupport.h"
#include "core/TravulonProcessor.h"
#include "editor/EditorSupport.h"
#include "editor/MainPanel.h"
#include "editor/OutputPanel.h"
#include "editor/PanelButton.h"

namespace
{
using Rect = juce::Rectangle<int>;

std::unique_ptr<trv::gui::PanelButton> makeButton (juce::Justification layout, std::function<void()> onClick = {})
{
    return std::make_unique<trv::gui::PanelButton> (trv::gui::catalogueRow ("toggle_expand_mode"), juce::Colours::grey,
                                                    juce::Colours::white, layout, std::move (onClick));
}
} // namespace

TEST (PanelButton, PlacesIconAndTextByLayout)
{
    trv::TravulonProcessor processor; // installs the product look
    struct Case
    {
        juce::Justification layout;
        int width;
        Rect icon, text;
    };
    // The icon takes 30 pixels and the text the rest, 170 - 30 = 140. At width 20 the icon shrinks
    // to the full width and the text is left with zero.
    const Case cases[] = {
        { juce::Justification::left, 170, { 0, 0, 30, 20 }, { 30, 0, 140, 20 } },
        { juce::Justification::right, 170, { 140, 0, 30, 20 }, { 0, 0, 140, 20 } },
        { juce::Justification::left, 20, { 0, 0, 20, 20 }, { 20, 0, 0, 20 } },
        { juce::Justification::right, 20, { 0, 0, 20, 20 }, { 0, 0, 0, 20 } },
    };
    for (const auto& c : cases)
    {
        auto button = makeButton (c.layout);
        button->setSize (c.width, 20);
        EXPECT_EQ (button->button->getBounds(), c.icon);
        EXPECT_EQ (button->label.getBounds(), c.text);
    }

    // Centred: the text then the icon, as one group in the middle.
    auto centred = makeButton (juce::Justification::centred);
    centred->setSize (170, 20);
    const auto textWidth = (int) std::ceil (juce::GlyphArrangement::getStringWidth (centred->label.getFont(), "View"));
    // For example, text 40 wide and a margin of 4 make a group of 74, starting at (170 - 74) / 2 =
    // 48; the label, margin included, covers 48 to 92 and the icon follows. Integer division
    // leaves an odd spare pixel on the right.
    const int group = textWidth + centred->sizes.margin + 30;
    const int x0 = (170 - group) / 2;
    EXPECT_EQ (centred->label.getBounds(), Rect (x0, 0, group - 30, 20));
    EXPECT_EQ (centred->button->getBounds(), Rect (x0 + group - 30, 0, 30, 20));
    EXPECT_EQ (centred->getName(), "toggle_expand_mode");
    EXPECT_EQ (centred->label.getName(), "toggle_expand_mode");
    EXPECT_EQ (centred->label.getText(), "View");
}

TEST (PanelButton, ClickOnIconOrTextRunsTheActionOnceAndFlipsTheToggle)
{
    int clicks = 0;
    auto button = makeButton (juce::Justification::left, [&] { ++clicks; });
    button->setSize (170, 20);
    EXPECT_TRUE (button->button->getToggleState());

    // A release over the label triggers the icon's (posted) click.
    const juce::MouseEvent up (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                               0.0f, &button->label, &button->label, juce::Time::getCurrentTime(), {},
                               juce::Time::getCurrentTime(), 1, false);
    // The event names the label as its component, which is what makes the release count. The click
    // is only posted, so the counter is read after the queue has run.
    button->mouseUp (up);
    testing_support::flushMessages();
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (button->button->getToggleState());

    // Releases from other components are ignored.
    const auto other = up.withNewPosition (juce::Point<float>()).getEventRelativeTo (button.get());
    button->mouseUp (other);
    testing_support::flushMessages();
    EXPECT_EQ (clicks, 1);

    // A click posted before the button goes away does nothing.
    button->button->triggerClick();
    // The click is still queued when its button is destroyed; running the queue afterwards must
    // not call the action.
    button.reset();
    testing_support::flushMessages();
    EXPECT_EQ (clicks, 1);
}

TEST (OutputPanel, LaysOutKnobsAndMetersForTheOpenLayouts)
{
    trv::TravulonProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    trv::gui::OutputPanel panel (processor);
    panel.setSize (1574, 140);
    // Gaps of 30 separate the parts on both sides: the input meter starts at 30 + 90 + 30 = 150,
    // the output knob at 1574 - 30 - 90 = 1454, and the output meter ends at 1454 - 30 = 1424.
    EXPECT_EQ (panel.inputGainSlider.getBounds(), Rect (30, 30, 90, 80));
    EXPECT_EQ (panel.inputMeter.getBounds(), Rect (150, 33, 39, 94));
    EXPECT_EQ (panel.outputGainSlider.getBounds(), Rect (1454, 30, 90, 80));
    EXPECT_EQ (panel.outputMeter.getBounds(), Rect (1121, 33, 303, 94));

    // Small heights collapse the meters and the knobs.
    panel.setSize (1574, 46);
    // At height 140 the meter is 46 lower than the panel and the knob 60 lower. At 46 the same
    // sums give 0 and -14, and the expected height is 0 for both.
    EXPECT_EQ (panel.inputMeter.getHeight(), 0);
    EXPECT_EQ (panel.inputGainSlider.getHeight(), 0);
}

TEST (OutputPanel, BeforeTheFirstPrepareTheMetersAreEmpty)
{
    trv::TravulonProcessor processor;
    trv::gui::OutputPanel panel (processor);
    panel.setSize (1574, 140);
    EXPECT_EQ (panel.inputMeter.getWidth(), 15);
    EXPECT_EQ (panel.outputMeter.getWidth(), 15);
    EXPECT_TRUE (panel.readInputPeaks().empty());
}

TEST (OutputPanel, DeliversEachPeakOnceAndBindsTheGainParameters)
{
    trv::TravulonProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    trv::gui::OutputPanel panel (processor);
    ASSERT_GE (processor.outputPeaks.size(), 2u);
    processor.outputPeaks.raise (1, 0.5f);
    EXPECT_FLOAT_EQ (panel.readOutputPeaks()[1], 0.5f);
    // Reading takes the peak out: a second read of the same channel yields zero, so a consumer has
    // to use the value it got.
    EXPECT_FLOAT_EQ (panel.readOutputPeaks()[1], 0.0f);

    auto* outputGain = processor.parameters.getParameter ("output_gain");
    EXPECT_EQ ((int) panel.outputGainSlider.getProperties()["paramID"], outputGain->getParameterIndex());
    EXPECT_EQ (panel.inputGainSlider.getName(), "input_gain");

    // Host automation turns the knob; the knob sets the parameter.
    outputGain->setValueNotifyingHost (0.25f);
    testing_support::flushMessages();
    EXPECT_NEAR (panel.outputGainSlider.getValue(), outputGain->convertFrom0to1 (0.25f), 1e-4);
    // Synchronous notification runs the slider's listeners inside setValue, so the parameter can
    // be read at once without running the message loop.
    panel.inputGainSlider.setValue (0.5, juce::sendNotificationSync);
    auto* inputGain = processor.parameters.getParameter ("input_gain");
    EXPECT_NEAR (inputGain->convertFrom0to1 (inputGain->getValue()), 0.5f, 1e-4);
}

TEST (WorldPanel, PlacesTheFourKnobsRightAlignedInTwoRows)
{
    trv::TravulonProcessor processor;
    trv::gui::WorldPanel panel (processor.engine);
    struct Case
    {
        int height;
        Rect panBox, center, scale, speedLimit;
    };
    // Too short for a lower row, the lower knobs centre on the empty row right
    // under the upper one, not on a row above the bottom margin.
    const Case cases[] = {
        { 220, { 203, 18, 88, 88 }, { 294, 18, 88, 88 }, { 203, 119, 88, 88 }, { 294, 119, 88, 88 } },
        { 95, { 203, 13, 88, 88 }, { 294, 13, 88, 88 }, { 203, 51, 88, 88 }, { 294, 51, 88, 88 } },
    };
    for (const auto& c : cases)
    {
        // At height 220 the lower row ends at 119 + 88 = 207. At 95 the knobs keep their 88
        // pixels, and the lower ones are centred at 51 + 44 = 95, on the panel's bottom edge.
        panel.setSize (400, c.height);
        EXPECT_EQ (panel.panBoxKnob.getBounds(), c.panBox) << c.height;
        EXPECT_EQ (panel.centerKnob.getBounds(), c.center) << c.height;
        EXPECT_EQ (panel.scaleKnob.getBounds(), c.scale) << c.height;
        EXPECT_EQ (panel.speedLimitKnob.getBounds(), c.speedLimit) << c.height;
    }

    // Title-only knobs have read-only text boxes.
    EXPECT_FALSE (panel.panBoxKnob.isTextBoxEditable());
    EXPECT_FALSE (panel.centerKnob.isTextBoxEditable());
    EXPECT_TRUE (panel.scaleKnob.isTextBoxEditable());
    EXPECT_TRUE (panel.speedLimitKnob.isTextBoxEditable());
    EXPECT_EQ (panel.scaleKnob.getTextBoxWidth(), 88);
}

TEST (WorldPanel, KnobsFollowAndSetTheirParameters)
{
    trv::TravulonProcessor processor;
    trv::gui::WorldPanel panel (processor.engine);
    auto* scale = processor.parameters.getParameter ("scale");
    EXPECT_EQ ((int) panel.scaleKnob.getProperties()["paramID"], scale->getParameterIndex());
    EXPECT_EQ (panel.scaleKnob.getName(), "scale");

    scale->setValueNotifyingHost (0.75f);
    testing_support::flushMessages();
    EXPECT_NEAR (panel.scaleKnob.getValue(), scale->convertFrom0to1 (0.75f), 1e-3);

    auto* center = processor.parameters.getParameter ("center");
    panel.centerKnob.setValue (panel.centerKnob.getMinimum(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (center->getValue(), 0.0f);
}

TEST (AnimatePanel, WorldOnTopAndPositionPanelAtTheBottom)
{
    trv::TravulonProcessor processor;
    trv::gui::MainPanel main (processor);
    auto& panel = main.animatePanel;
    struct Case
    {
        int height;
        Rect world, position;
    };
    // The world panel is 220 high when there is room and 100 - 5 = 95 in the short case. The
    // position panel gets what remains after a gap of 9 and a bottom margin of 5, 689 - 229 - 5 =
    // 455, and zero height when nothing is left.
    const Case cases[] = {
        { 689, { 0, 0, 400, 220 }, { 0, 229, 400, 455 } },
        { 100, { 0, 0, 400, 95 }, { 0, 95, 400, 0 } },
    };
    for (const auto& c : cases)
    {
        panel.setSize (400, c.height);
        EXPECT_EQ (panel.worldPanel.getBounds(), c.world);
        EXPECT_EQ (panel.positionPanel.getBounds(), c.position);
    }
}
