/*
 * Checks a slider's text label that can show either its title or its value, as the
 * "knob_show_value" property decides. In mode 1 a paint that finds the text changed switches to
 * the value and asks for a delay, whose callback switches back to the title. Tests therefore set
 * the text and then paint, in that order. Most of them hold the callbacks and run them by hand,
 * and one leaves the delay to the message loop.
 */
#include <gtest/gtest.h>

#include "MessageLoopSupport.h"
#include "toolkit/PellamSliderLabelComp.h"

#include <functional>
#include <memory>
#include <vector>

namespace
{
using Label = tsy::gui::PellamSliderLabelComp;

// Without an argument the property is left unset, which is a case of its own beside an explicit 0.
std::unique_ptr<Label> makeLabel (juce::var mode = {})
{
    auto label = std::make_unique<Label> ("gain", "Gain", "Output gain", 11.0f);
    if (! mode.isVoid())
        label->getProperties().set ("knob_show_value", mode);
    label->setSize (80, 18);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::white);
    return label;
}

// Taking a snapshot paints the component at once, without a window. The image is dropped, as only
// the label's change of state matters.
void paint (juce::Component& c)
{
    c.createComponentSnapshot (c.getLocalBounds(), false);
}
} // namespace

TEST (PellamSliderLabel, ModeDecidesBetweenValueAndTitle)
{
    struct Case
    {
        juce::var mode;
        bool showing;
        const char* expected;
    };
    // Unset and 0 show the value, and so does 256, whose low byte is 0. Mode 2 keeps the title
    // even while a value is flagged as showing, and only mode 1 follows that flag.
    const Case cases[] = {
        { {}, false, "1.5 dB" },   { 0, false, "1.5 dB" },   { 256, false, "1.5 dB" }, // only the low byte counts
        { 2, true, "Gain" },       { 1, false, "Gain" },     { 1, true, "1.5 dB" },
    };
    for (const auto& c : cases)
    {
        auto label = makeLabel (c.mode);
        label->setText ("1.5 dB", juce::dontSendNotification);
        label->look.showingValue = c.showing;
        EXPECT_EQ (label->look.textToShow (*label), juce::String (c.expected)) << c.mode.toString() << " " << c.showing;
    }
}

// The delays the look asks for, run when the test says so rather than by a clock.
struct HeldDelays
{
    struct Delay
    {
        int ms;
        std::function<void()> run;
    };
    std::vector<Delay> delays;

    void attach (Label& label)
    {
        // The callback stores a pointer to this object, so the label must not be painted once this
        // object is gone.
        label.look.runAfterDelay = [this] (int ms, std::function<void()> f) { delays.push_back ({ ms, std::move (f) }); };
    }
};

TEST (PellamSliderLabel, ValueShowsAfterAChangeAndTheTitleReturnsTwoSecondsLater)
{
    auto label = makeLabel (1);
    HeldDelays held;
    held.attach (*label);
    label->setText ("1.0", juce::dontSendNotification);
    paint (*label);
    // The first paint has no earlier text to compare with, so it just remembers this one.
    EXPECT_FALSE (label->look.showingValue) << "the first paint is no change";
    EXPECT_TRUE (held.delays.empty());

    label->setText ("2.0", juce::dontSendNotification);
    paint (*label);
    EXPECT_TRUE (label->look.showingValue);
    EXPECT_EQ (label->look.textToShow (*label), "2.0");

    // Further changes neither restart nor prolong the delay.
    label->setText ("3.0", juce::dontSendNotification);
    paint (*label);
    ASSERT_EQ (held.delays.size(), 1u);
    EXPECT_EQ (held.delays[0].ms, 2000);
    EXPECT_TRUE (label->look.showingValue);

    // Stands in for the two seconds passing.
    held.delays[0].run();
    EXPECT_FALSE (label->look.showingValue);
    EXPECT_EQ (label->look.textToShow (*label), "Gain");

    // The next change starts a delay of its own.
    label->setText ("4.0", juce::dontSendNotification);
    paint (*label);
    // The list keeps callbacks that have run, so the second entry is the new delay.
    EXPECT_EQ (held.delays.size(), 2u);
    EXPECT_TRUE (label->look.showingValue);
}

TEST (PellamSliderLabel, PendingDelayOutlivedByItsLabelDoesNothing)
{
    auto label = makeLabel (1);
    HeldDelays held;
    held.attach (*label);
    label->setText ("1.0", juce::dontSendNotification);
    paint (*label);
    label->setText ("2.0", juce::dontSendNotification);
    paint (*label);
    ASSERT_EQ (held.delays.size(), 1u);
    // The callback is still held in the list, so running it next shows that it notices its label
    // has gone.
    label.reset();
    held.delays[0].run(); // after the label and its look are gone
}

TEST (PellamSliderLabel, TitleComesBackByItselfOnTheMessageLoop)
{
    // No hook is attached here, so the look's own delay is used and needs a running message loop.
    auto label = makeLabel (1);
    label->setText ("1.0", juce::dontSendNotification);
    paint (*label);
    label->setText ("2.0", juce::dontSendNotification);
    paint (*label);
    ASSERT_TRUE (label->look.showingValue);

    // Not a measure of the two seconds: a busy machine may run the timer late.
    testing_support::dispatchUntil ([&] { return ! label->look.showingValue; });
    EXPECT_FALSE (label->look.showingValue);
}

TEST (PellamSliderLabel, PillShapeDimmedWhenDisabledAndEditorNamedLikeTheSlider)
{
    auto label = makeLabel();
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    auto image = label->createComponentSnapshot (label->getLocalBounds(), false);
    // The radius is half the height of 18, so the corner pixel is cut away while the middle of the
    // top edge is covered.
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << "corner of the 9 px pill";
    EXPECT_EQ (image.getPixelAt (40, 1).getAlpha(), 255);

    label->setEnabled (false);
    label->setText ("MMMMMMMM", juce::dontSendNotification);
    label->setColour (juce::Label::textColourId, juce::Colours::black);
    image = label->createComponentSnapshot (label->getLocalBounds(), false);
    juce::uint8 darkest = 255;
    for (int x = 5; x < 75; ++x)
        for (int y = 2; y < 16; ++y)
            darkest = juce::jmin (darkest, image.getPixelAt (x, y).getRed());
    // Black at half alpha over white gives about 127, and 120 leaves room for rounding. Undimmed
    // text would come close to 0.
    EXPECT_GE (darkest, 120) << "text at half alpha over white";

    label->setEnabled (true);
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getLeftIndent(), 5);
    EXPECT_EQ (editor->getTopIndent(), 0);
    // The editor takes over the label's name, title and description, so it is identified in the
    // same way while the text is being edited.
    EXPECT_EQ (editor->getName(), "gain");
    EXPECT_EQ (editor->getTitle(), "Gain");
    EXPECT_EQ (editor->getDescription(), "Output gain");
    EXPECT_EQ (label->getName(), "gain");
    EXPECT_EQ (label->getTitle(), "Gain");
}
