/*
 * Checks the about box's layout, button actions, pictures and colours by building it directly and
 * reading its members. Buttons and texts come from rows of the configuration catalogue, looked up
 * by key. The fixture puts a plain JUCE look in force, so its tests see the box's fallback
 * colours, while the last test installs the product's look and expects the colours and font
 * heights from there. Positions are worked out by hand from a box 600 wide, so a changed margin or
 * height in the component shows up here as a failed rectangle.
 */
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "services/Config.h"
#include "services/ConfigCatalogue.h"
#include "toolkit/AboutComponent.h"

using namespace widget_testing;
using Action = tsy::AboutComponent::ActionButton::Action;

namespace
{
// Returns a reference into the catalogue itself. An unknown key throws, so a renamed row fails the
// test that asks for it rather than yielding a wrong one.
const tsy::Attribute& row (const char* key)
{
    for (const auto& r : tsy::ConfigCatalogue)
        if (std::string (r.key) == key)
            return r;
    throw std::runtime_error (key);
}

const tsy::ProductInfo productInfo { "Travulon", "0.9.0", "", "Brenlow", "", "https://www.example.com/", "", "", "" };

// Sets only the rows of the two notice buttons; the test with pictures adds those itself.
tsy::AboutComponent::Properties productProperties()
{
    tsy::AboutComponent::Properties p;
    p.updateRow = row ("update");
    p.dismissRow = row ("dismiss_update");
    return p;
}

// An about box 600 by 400 under a look that knows none of its colour ids,
// with the product's buttons in the product's order.
struct AboutFixture : ::testing::Test
{
    // The order of the calls gives the indices the tests use: 0 is close, 1 the homepage and 2 the
    // log folder. The size is set last, so the layout runs with all three in place.
    AboutFixture()
    {
        about.addButton (&close, Action::close, {});
        about.addButton (&homepage, Action::openUrl, "https://www.example.com/");
        about.addButton (&logFolder, Action::openLogFolder, {});
        about.setSize (600, 400);
    }

    // The order of these members matters. They are destroyed in reverse, so the box goes first,
    // then the configs whose addresses its buttons were given, then the scope that put the look in
    // force, and the look itself last.
    juce::LookAndFeel_V4 plainLook;
    ScopedDefaultLook scoped { plainLook };
    tsy::config::Config close = tsy::config::makeConfig (row ("close_about"));
    tsy::config::Config homepage = tsy::config::makeConfig (row ("url_homepage"));
    tsy::config::Config logFolder = tsy::config::makeConfig (row ("open_log_folder"));
    tsy::AboutComponent about { productInfo, productProperties() };
};
} // namespace

TEST_F (AboutFixture, ButtonRowRunsLeftwardsFromTheCloseButton)
{
    ASSERT_EQ (about.buttons.size(), 3u);
    const auto& closeButton = *about.buttons[0];
    const auto& homepageButton = *about.buttons[1];
    const auto& logButton = *about.buttons[2];

    EXPECT_EQ (closeButton.getButtonText(), "X");
    EXPECT_EQ (homepageButton.getName(), "url_homepage");
    EXPECT_EQ (homepageButton.getButtonText(), "Homepage");
    EXPECT_EQ (homepageButton.getTitle(), "Homepage");
    EXPECT_EQ (logButton.getButtonText(), "Log Folder");

    // The margin of 10 from the right edge: 600 - 10 = 590.
    EXPECT_EQ (closeButton.getBounds().getRight(), 590);
    EXPECT_EQ (closeButton.getY(), 50);
    EXPECT_EQ (closeButton.getHeight(), 45);
    // The gap of 10 stands only between the close button and the next one; the log folder button
    // touches the homepage button.
    EXPECT_EQ (homepageButton.getBounds(), juce::Rectangle<int> (closeButton.getX() - 10 - 90, 50, 90, 45));
    EXPECT_EQ (logButton.getBounds(), juce::Rectangle<int> (homepageButton.getX() - 90, 50, 90, 45));
    EXPECT_EQ (about.buttonRowArea, juce::Rectangle<int> (0, 50, 600, 45));
}

TEST_F (AboutFixture, ListsAndFooterStackUnderTheButtonRow)
{
    about.credits.set ("Code", "Someone");
    // The box keeps its size when a credit is added, so the layout is run by hand.
    about.resized();
    EXPECT_EQ (about.infoArea.getHeight(), 0);
    // With no info entries that list takes no height, and the credits start at 50 + 45 + 5 + 25 =
    // 125.
    EXPECT_EQ (about.creditsArea, juce::Rectangle<int> (0, 50 + 45 + 5 + 25, 600, 25));
    EXPECT_EQ (about.footerArea, juce::Rectangle<int> (0, 375, 600, 25));

    // Too low for everything: the header takes its 50, the button row gets the 10 that remain, and
    // the credits get nothing. The footer keeps its 25 at the bottom, from 60 - 25 = 35, and so
    // overlaps the other two.
    about.setSize (600, 60);
    EXPECT_EQ (about.headerArea, juce::Rectangle<int> (0, 0, 600, 50));
    EXPECT_EQ (about.buttonRowArea, juce::Rectangle<int> (0, 50, 600, 10));
    EXPECT_EQ (about.footerArea, juce::Rectangle<int> (0, 35, 600, 25));
    EXPECT_TRUE (about.creditsArea.isEmpty());
    // Painting has to cope with the empty and overlapping areas as well.
    paintToImage (about);
}

TEST_F (AboutFixture, NoticeButtonsSitAtTheRightOfTheHeader)
{
    EXPECT_FALSE (about.updateButton.isVisible());
    EXPECT_FALSE (about.dismissButton.isVisible());
    EXPECT_EQ (about.updateButton.getName(), "update");
    EXPECT_EQ (about.dismissButton.getName(), "dismiss_update");

    about.updateButton.setButtonText ("Version 1.0.0 is available");
    about.updateButton.setVisible (true);
    about.dismissButton.setVisible (true);
    // The layout last ran while both buttons were hidden and the update text was not set, so it is
    // run again.
    about.resized();

    EXPECT_EQ (about.dismissButton.getBounds(), juce::Rectangle<int> (590 - 90, 0, 90, 50));
    // The update button ends where the dismiss button starts, 590 - 90 = 500, and grows leftwards
    // with its text.
    EXPECT_EQ (about.updateButton.getBounds().getRight(), 500);
    EXPECT_EQ (about.updateButton.getWidth(), about.updateButton.getBestWidthForHeight (50));
    // The look in force knows neither colour, so these are the values the box falls back on.
    EXPECT_EQ (about.updateButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffffff00));
    EXPECT_EQ (about.dismissButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xff0000ff));
}

TEST_F (AboutFixture, ButtonsCallTheActionsSetAtClickTime)
{
    int opened = 0, closed = 0, updates = 0;
    // No action is set yet, and calling an empty std::function would throw, so these clicks must
    // do nothing.
    about.buttons[2]->onClick();
    about.buttons[0]->onClick();
    about.updateButton.onClick();

    about.onOpenLogFolder = [&] { ++opened; };
    about.onClose = [&] { ++closed; };
    about.onUpdate = [&] { ++updates; };
    // The actions were assigned after the buttons were added; the clicks reach them only because
    // the buttons look them up when clicked.
    about.buttons[2]->onClick();
    about.buttons[0]->onClick();
    about.updateButton.onClick();
    EXPECT_EQ (std::tie (opened, closed, updates), std::make_tuple (1, 1, 1));

    // A null config adds no button.
    about.addButton (nullptr, Action::close, {});
    EXPECT_EQ (about.buttons.size(), 3u);
}

TEST (AboutComponent, UpdateClickAfterTheBoxIsGoneDoesNothing)
{
    int updates = 0;
    std::function<void()> click;
    {
        tsy::AboutComponent about (productInfo, productProperties());
        about.onUpdate = [&] { ++updates; };
        // The copied handler outlives the box it came from, so it has to notice that the box is
        // gone instead of reaching into it. The counter lives outside the block and can still be
        // read.
        click = about.updateButton.onClick;
    }
    click();
    EXPECT_EQ (updates, 0);
}

TEST (AboutComponent, PicturesAreCopiedAndFittedAboveTheFooter)
{
    juce::DrawableRectangle logo, badge;
    logo.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 100.0f)));
    badge.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f)));
    auto properties = productProperties();
    properties.logo = &logo;
    properties.badge = &badge;

    juce::LookAndFeel_V4 plainLook;
    const ScopedDefaultLook scoped (plainLook);
    tsy::AboutComponent about (productInfo, properties);
    about.setSize (600, 400);

    ASSERT_NE (about.logoCopy, nullptr);
    ASSERT_NE (about.badgeCopy, nullptr);
    // The box shows a copy of its own and makes itself the parent of that, so the caller's
    // drawable is left alone.
    EXPECT_NE (about.logoCopy.get(), static_cast<juce::Drawable*> (&logo));
    EXPECT_EQ (about.logoCopy->getParentComponent(), &about);

    // Above the 25-pixel footer, inset by the margin 10 and the gap 5: (10, 5, 580, 365).
    const auto badgeBounds = badge.getDrawableBounds().transformedBy (about.badgeCopy->getTransform());
    // The right edge is 10 + 580 = 590 and the bottom 5 + 365 = 370. The square badge becomes
    // 78.38 by 50, so its proportions are not kept.
    EXPECT_NEAR (badgeBounds.getRight(), 590.0f, 0.01f);
    EXPECT_NEAR (badgeBounds.getBottom(), 370.0f, 0.01f);
    EXPECT_NEAR (badgeBounds.getWidth(), 78.38f, 0.01f);
    EXPECT_NEAR (badgeBounds.getHeight(), 50.0f, 0.01f);

    const auto logoBounds = logo.getDrawableBounds().transformedBy (about.logoCopy->getTransform());
    // The logo stays square and the height of 365 limits it, so it spans 225 to 590 at the right
    // of the area.
    EXPECT_NEAR (logoBounds.getRight(), 590.0f, 0.01f);
    EXPECT_NEAR (logoBounds.getWidth(), 365.0f, 0.01f);
    EXPECT_NEAR (logoBounds.getHeight(), 365.0f, 0.01f);
}

TEST (AboutComponent, ColoursAndFontsComeFromOurLookWhenItIsInForce)
{
    tsy::Look look;
    // Made after the look and before the box, so that the look is in force for the box's whole
    // life.
    const ScopedDefaultLook scoped (look);
    tsy::AboutComponent about (productInfo, productProperties());

    // The box must not store the colour itself, as a stored colour would hide the look's.
    EXPECT_FALSE (about.isColourSpecified (tsy::AboutComponent::updateTextColourId));
    EXPECT_EQ (about.findColour (tsy::AboutComponent::updateTextColourId), look.findColour (0x7934b109));
    EXPECT_EQ (about.updateButton.findColour (juce::TextButton::textColourOffId), look.findColour (0x7934b109));
    EXPECT_FLOAT_EQ (about.regularFont.getHeight(), look.getSizes().textHeight);
    EXPECT_FLOAT_EQ (about.boldFont.getHeight(), look.getSizes().textHeight);
}
