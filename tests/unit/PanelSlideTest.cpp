/*
 * Drives panel slides by hand-fed timestamps instead of a running clock, and checks where the
 * panel is, whether it is visible and when onFinished is called. A slide moves the panel between
 * its resting bounds and a place just outside the parent in 250 ms along a shared easing curve.
 * slideIn or slideOut creates the transition, updates through advanceTo move it, and its end
 * clears it and calls onFinished.
 */
#include <gtest/gtest.h>

#include "toolkit/PanelSlideTravulon.h"

namespace
{
// A 1600 by 1000 parent holding a 400 by 300 panel at (13, 20).
struct SlideFixture : ::testing::Test
{
    SlideFixture()
    {
        parent.setSize (1600, 1000);
        parent.addAndMakeVisible (panel);
        panel.setBounds (13, 20, 400, 300);
    }

    // Moves the running slide to the given time since its start.
    void advanceTo (tsy::PanelSlideTravulon& slide, double ms)
    {
        // A failed ASSERT_TRUE returns from this helper only, so the calling test runs on; it also
        // requires the helper to return void.
        ASSERT_TRUE (slide.getTransition().has_value());
        const auto transition = *slide.getTransition(); // keeps it alive while it completes
        // The transition counts from the first update it receives, so the tests advance to 0 ms
        // before any later time.
        transition.update (startTime + ms);
    }

    juce::Component parent, panel;
    double startTime = 1000.0;
};
} // namespace

TEST_F (SlideFixture, SlidesInFromTheLeftAlongTheEasedPath)
{
    tsy::PanelSlideTravulon slide (panel, tsy::PanelSlideTravulon::fromLeft);
    int finished = 0;
    slide.onFinished = [&] { ++finished; };
    panel.setVisible (false);

    slide.slideIn();
    EXPECT_TRUE (panel.isVisible());
    EXPECT_TRUE (slide.isRunning());
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (-400, 20, 400, 300));

    advanceTo (slide, 0.0);
    EXPECT_EQ (panel.getX(), -400);
    advanceTo (slide, 125.0);
    // (-400 + 13) / 2 is -193.5, which whole-pixel bounds cannot hold, hence the tolerance of 1.
    EXPECT_NEAR (panel.getX(), (-400 + 13) / 2.0, 1.0); // the curve's midpoint is halfway
    EXPECT_EQ (panel.getY(), 20);
    EXPECT_EQ (finished, 0);

    advanceTo (slide, 250.0);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (13, 20, 400, 300));
    EXPECT_FALSE (slide.isRunning());
    EXPECT_TRUE (slide.isShown());
    EXPECT_EQ (finished, 1);
}

TEST_F (SlideFixture, SlidesOutTowardsTheRightOrBottomThenHidesInPlace)
{
    struct Case
    {
        int direction;
        juce::Rectangle<int> hidden;
    };
    // The hidden place touches the parent's edge from outside and changes one coordinate only: x
    // becomes the parent's width, 1600, or y its height, 1000.
    for (const auto& c : { Case { tsy::PanelSlideTravulon::fromRight, { 1600, 20, 400, 300 } },
                           Case { tsy::PanelSlideTravulon::fromBottom, { 13, 1000, 400, 300 } } })
    {
        SCOPED_TRACE (c.direction);
        // The case before this one ended with the panel hidden.
        panel.setVisible (true);
        tsy::PanelSlideTravulon slide (panel, c.direction);

        slide.slideOut();
        EXPECT_FALSE (slide.isShown());
        EXPECT_TRUE (panel.isVisible());
        advanceTo (slide, 0.0);
        // One millisecond before the end the panel is within a pixel of its hidden place but must
        // still be visible.
        advanceTo (slide, 249.0);
        EXPECT_TRUE (panel.isVisible());
        EXPECT_NEAR (panel.getX(), c.hidden.getX(), 1);
        EXPECT_NEAR (panel.getY(), c.hidden.getY(), 1);

        advanceTo (slide, 260.0);
        EXPECT_FALSE (panel.isVisible());
        EXPECT_FALSE (slide.isRunning());
        // Once hidden, the panel gets its resting bounds back, so a later slide, like the next
        // case here, starts from the right place.
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (13, 20, 400, 300));
    }
}

TEST_F (SlideFixture, ReversingHalfwayStartsFromThereAndOnlyTheLastSlideFinishes)
{
    tsy::PanelSlideTravulon slide (panel, tsy::PanelSlideTravulon::fromLeft);
    std::vector<std::string> finished;
    slide.onFinished = [&] { finished.push_back ("in"); };
    slide.slideIn();
    advanceTo (slide, 0.0);
    advanceTo (slide, 125.0);
    const auto halfway = panel.getBounds();

    slide.onFinished = [&] { finished.push_back ("out"); };
    slide.slideOut();
    EXPECT_EQ (panel.getBounds(), halfway);
    // A new time base shows that the second slide counts from its own first update and not from
    // that of the slide it replaced.
    startTime = 5000.0;
    advanceTo (slide, 0.0);
    advanceTo (slide, 250.0);

    // A finishing call from the abandoned slide would add a second entry, whichever callback it
    // used.
    EXPECT_EQ (finished, std::vector<std::string> { "out" });
    EXPECT_FALSE (panel.isVisible());
    // slideOut gives back the bounds it found when it was called, here the halfway ones and not
    // (13, 20).
    EXPECT_EQ (panel.getBounds(), halfway);
}

TEST (PanelSlide, WithoutParentOrSizeOnlyVisibilityFollows)
{
    juce::Component orphan, parent, flat;
    orphan.setBounds (0, 0, 100, 100);
    parent.setSize (500, 500);
    parent.addChildComponent (flat);
    flat.setBounds (10, 10, 0, 100);

    // The orphan has no parent edge to slide from and flat has a width of 0, so neither gets a
    // transition.
    for (auto* target : { &orphan, &flat })
    {
        tsy::PanelSlideTravulon slide (*target, tsy::PanelSlideTravulon::fromLeft);
        target->setVisible (false);
        slide.slideIn();
        EXPECT_TRUE (target->isVisible());
        EXPECT_FALSE (slide.isRunning());
        EXPECT_FALSE (slide.getTransition().has_value());

        slide.slideOut();
        // Hiding belongs to the end of a slide, and none runs here: the target stays visible
        // although isShown turns false.
        EXPECT_TRUE (target->isVisible());
        EXPECT_FALSE (slide.isShown());
        EXPECT_FALSE (slide.isRunning());
    }
}

TEST (PanelSlide, EasingRisesSlowlyAtBothEnds)
{
    const auto& ease = tsy::PanelSlideTravulon::getSharedEasing();
    EXPECT_NEAR (ease (0.0f), 0.0f, 1e-4f);
    EXPECT_NEAR (ease (0.5f), 0.5f, 1e-3f);
    EXPECT_NEAR (ease (1.0f), 1.0f, 1e-4f);
    // A straight line would give 0.1 and 0.9 at these two points.
    EXPECT_LT (ease (0.1f), 0.05f);
    EXPECT_GT (ease (0.9f), 0.95f);
}
