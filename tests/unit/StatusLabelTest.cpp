/*
 * Drives a status label through its life: a text is set, refresh() compares its start time with
 * its duration, and painting shows the outcome. The tests read the label's fields for its state
 * and look for colours in a painted image for what a user would see. Ordinary texts expire, while
 * a text ending in one exclamation mark becomes a warning that waits for a left click. Time is
 * moved by shifting the start time, so a new age takes effect at the next refresh().
 */
#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "WidgetTestSupport.h"
#include "toolkit/StatusLabel.h"


using namespace widget_testing;

namespace
{
const juce::Colour messageBlue (0xff0000ff), warningRed (0xffff0000), idleSilver (0xffc0c0c0);

// A label under a look that knows none of its colour ids, so it draws in its fallbacks.
struct StatusLabelFixture : ::testing::Test
{
    StatusLabelFixture()
    {
        label = std::make_unique<tsy::StatusLabel>();
        label->setSize (400, 30);
    }

    // Dates the message back by the given time, as if that much had passed
    // since it was set; a test that slept instead would measure the machine.
    void age (int ms) { label->startTime -= static_cast<juce::uint32> (ms); }

    void click (juce::ModifierKeys mods)
    {
        label->mouseDown (scene_testing::mouseEvent (*label, { 10.0f, 10.0f }, mods));
    }

    // Declaration order matters: the default look is in place before the constructor body creates
    // the label, and destruction runs in reverse, so the label goes before the look it draws with.
    juce::LookAndFeel_V4 plainLook;
    ScopedDefaultLook scoped { plainLook };
    std::unique_ptr<tsy::StatusLabel> label;
};
} // namespace

TEST_F (StatusLabelFixture, MessageShowsUntilItExpiresAndTheSameTextStaysHidden)
{
    label->setMessage ("The input gain.", 60000);
    label->refresh (false);
    EXPECT_TRUE (label->active.load());
    EXPECT_TRUE (hasPixelNear (paintToImage (*label), messageBlue));

    age (30000);
    label->refresh (false);
    EXPECT_TRUE (label->active.load()) << "shown for its whole time";

    // The two shifts add up to 60001 ms, just past the 60000 ms the message was given.
    age (30001);
    label->refresh (false);
    EXPECT_FALSE (label->active.load());
    EXPECT_TRUE (label->isDirty());
    const auto hidden = paintToImage (*label);
    EXPECT_FALSE (label->isDirty());
    EXPECT_FALSE (hasPixelNear (hidden, messageBlue));
    EXPECT_FALSE (hasPixelNear (hidden, idleSilver));

    // A text that has expired does not come back when it is set again; a different one has to come
    // between.
    label->setMessage ("The input gain.", 5000);
    EXPECT_FALSE (label->active.load());

    label->setMessage ("Another control.", 5000);
    label->setMessage ("", 5000);
    EXPECT_FALSE (label->active.load());
    EXPECT_TRUE (label->message.isEmpty());
}

TEST_F (StatusLabelFixture, WarningStaysAndIgnoresOrdinaryTextsUntilALeftClick)
{
    // The 10 ms duration has no effect on a warning: a minute later it is still active.
    label->setMessage ("Could not save the preset!", 10);
    EXPECT_TRUE (label->isWarning);
    age (60000);
    label->refresh (false);
    EXPECT_TRUE (label->active.load());
    const auto shown = paintToImage (*label);
    EXPECT_TRUE (hasPixelNear (shown, warningRed));
    EXPECT_FALSE (hasPixelNear (shown, messageBlue));

    label->setMessage ("The input gain.", 5000);
    label->setMessage ("", 5000);
    EXPECT_EQ (label->message, "Could not save the preset!");

    click (juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (label->active.load());

    label->setMessage ("Disk full!", 5000);
    EXPECT_EQ (label->message, "Disk full!");

    // Clears the dirty flag first, so that the flag found after the click comes from the click.
    paintToImage (*label); // painting leaves the label clean
    EXPECT_FALSE (label->isDirty());
    click (juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (label->active.load());
    EXPECT_FALSE (label->isWarning);
    EXPECT_TRUE (label->message.isEmpty());
    EXPECT_TRUE (label->isDirty());

    label->setMessage ("The input gain.", 5000);
    EXPECT_TRUE (label->active.load());
}

TEST_F (StatusLabelFixture, DoubledExclamationMarkShowsAsAnOrdinaryMessage)
{
    label->setMessage ("Loud!!", 5000);
    EXPECT_FALSE (label->isWarning);
    EXPECT_EQ (label->message, "Loud!");
    EXPECT_TRUE (hasPixelNear (paintToImage (*label), messageBlue));

    // The stored "Loud!" ends in a single mark but is no warning, so an ordinary text may replace
    // it.
    label->setMessage ("Quiet.", 5000);
    EXPECT_EQ (label->message, "Quiet.");
}

TEST_F (StatusLabelFixture, TextAreaKeepsTheInsetsAndTheGap)
{
    struct Case
    {
        int width, height, horizontal, vertical;
        juce::Rectangle<int> expected;
    };
    // The left edge is the inset plus a gap of 5, the right edge just the inset: 1600 wide with
    // inset 5 gives x = 10 and width 1600 - 10 - 5 = 1585. At width 12 the inset leaves 2 pixels,
    // the gap takes both, and an empty area remains at x = 7.
    for (const auto& c : { Case { 1600, 40, 5, 0, { 10, 0, 1585, 40 } }, Case { 1600, 40, 0, 4, { 5, 4, 1595, 32 } },
                           Case { 12, 40, 5, 0, { 7, 0, 0, 40 } }, Case { 8, 6, 5, 5, { 5, 5, 0, 0 } } })
    {
        label->horizontalInset = c.horizontal;
        label->verticalInset = c.vertical;
        label->setSize (c.width, c.height);
        // JUCE calls resized() itself only when the size changes, and the second case differs from
        // the first in its insets alone.
        label->resized();
        EXPECT_EQ (label->textArea, c.expected) << c.width << "x" << c.height;
        EXPECT_TRUE (label->isDirty());
    }
}
