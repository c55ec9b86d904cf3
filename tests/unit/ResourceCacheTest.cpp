/*
 * Checks a shared cache of embedded drawings and the icon buttons built from it. Colours are
 * judged by asking a copy of a drawing to replace them, so looking never alters what the cache
 * holds. The cache is a single instance that keeps a drawing in the colour of its first request,
 * so state passes from test to test in one process. A test that relies on that first colour
 * therefore uses an icon name that no other test here requests.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/ResourceCache.h"

namespace
{
using trv::gui::ResourceCache;

// The grey must equal the stroke #C3C2B7 written in the line icons, with ff for full opacity,
// because colours are matched exactly.
const juce::Colour iconGrey (0xffc3c2b7), highlight (0xffe7e7e2);

// Whether a drawable uses a colour: replaceColour reports whether it found one.
bool uses (const juce::Drawable* drawable, juce::Colour colour)
{
    // A missing image counts as not using the colour, so an expected false proves little unless a
    // true one on the same image stands beside it.
    if (drawable == nullptr)
        return false;
    // replaceColour changes the drawable it is called on. Without the copy, the first check would
    // turn the colour transparent in the shared drawable and spoil the later ones.
    auto copy = drawable->createCopy();
    return copy->replaceColour (colour, juce::Colours::transparentBlack);
}

// Collects what is written to the log while no log file is installed.
struct CapturedLog : juce::Logger
{
    // The logger is held as a plain pointer, so it has to be uninstalled before this object goes.
    // The destructor sets null rather than an earlier logger, so two captures must not overlap.
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

tsy::Attribute iconRow (const char* key, const char* icon, const char* onIcon)
{
    // The row takes the on icon before the normal icon, the reverse of this function's parameters.
    // The label and tip are fixed because the button test reads them back.
    return { 7, key, "Label", "", 1, 0, "", onIcon, icon, "Tip text", "" };
}
} // namespace

TEST (ResourceCache, FirstRequestFixesTheColourOfADrawable)
{
    auto* cache = ResourceCache::getInstance();
    ASSERT_NE (cache, nullptr);
    EXPECT_EQ (ResourceCache::getInstance(), cache);

    // This must be the first request for the icon. The blue and green requests below then return
    // the same pointer, still red.
    auto* first = cache->getDrawable ("modulate_svg", juce::Colours::red);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (cache->getDrawable ("modulate_svg", juce::Colours::blue), first);
    EXPECT_EQ (ResourceCache::getSharedDrawable ("modulate_svg", juce::Colours::green), first);
    EXPECT_TRUE (uses (first, juce::Colours::red));
    EXPECT_FALSE (uses (first, juce::Colours::blue));
    EXPECT_FALSE (uses (first, juce::Colours::black));
}

TEST (ResourceCache, OpaqueBlackKeepsTheDrawnColours)
{
    auto* logo = ResourceCache::getSharedDrawable ("tsy_logo_full_svg", juce::Colours::black);
    ASSERT_NE (logo, nullptr);
    EXPECT_TRUE (uses (logo, juce::Colours::black));

    // Line icons are drawn in the icon grey, which no recolouring touches.
    EXPECT_TRUE (uses (ResourceCache::getSharedDrawable ("cc_btn_trash_svg", juce::Colours::red), iconGrey));
}

TEST (ResourceCache, NamesWithoutAnImageGiveNull)
{
    auto* cache = ResourceCache::getInstance();
    // The first two names are in the resource table but are no images; the others are not found at
    // all. Asking twice shows that a failed first request leaves nothing behind that changes the
    // second answer.
    for (const char* name : { "DMSansBold_ttf", "DefaultEffects_xml", "no_such_svg", "" })
    {
        EXPECT_EQ (cache->getDrawable (name, iconGrey), nullptr) << name;
        EXPECT_EQ (cache->getDrawable (name, iconGrey), nullptr) << name;
    }
}

TEST (ResourceCache, IconButtonShowsItsIconInNormalAndHighlightColours)
{
    std::unique_ptr<juce::DrawableButton> button;
    int clicks = 0;
    // Both states use the same picture, so only the colour can tell the on images from the off
    // ones.
    ResourceCache::setupIconButton (button, iconRow ("prev_preset", "cc_btn_prev_svg", "cc_btn_prev_svg"),
                                    iconGrey, highlight, [&clicks] { ++clicks; });
    ASSERT_NE (button, nullptr);

    EXPECT_EQ (button->getName(), "prev_preset");
    EXPECT_EQ (button->getTitle(), "Label");
    EXPECT_EQ (button->getHelpText(), "Tip text");
    EXPECT_EQ (button->getDescription(), "Tip text");
    EXPECT_EQ (button->getStyle(), juce::DrawableButton::ImageFitted);
    EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (0x00000000));
    EXPECT_EQ (button->findColour (juce::TextButton::buttonOnColourId), juce::Colour (0x00000000));
    ASSERT_TRUE (button->onClick);
    // Calling the handler directly runs it at once, where a triggered click would need a running
    // message loop.
    button->onClick();
    EXPECT_EQ (clicks, 1);

    EXPECT_TRUE (uses (button->getNormalImage(), iconGrey));
    EXPECT_TRUE (uses (button->getOverImage(), highlight));
    EXPECT_FALSE (uses (button->getOverImage(), iconGrey));
    EXPECT_TRUE (uses (button->getDownImage(), highlight));

    button->setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (uses (button->getNormalImage(), highlight));
    EXPECT_FALSE (uses (button->getNormalImage(), iconGrey));

    // The cached drawable is left in its normal colour.
    EXPECT_TRUE (uses (ResourceCache::getSharedDrawable ("cc_btn_prev_svg", highlight), iconGrey));
}

TEST (ResourceCache, IconButtonWithoutImagesStillNamedAndClickable)
{
    struct Case
    {
        const char* icon;
        // An empty or null name means that no icon is wanted and is not logged; a name that yields
        // no image is.
        bool faultLogged;
    };

    for (const auto& c : { Case { "", false }, Case { nullptr, false }, Case { "missing_svg", true }, Case { "DMSansBold_ttf", true } })
    {
        SCOPED_TRACE (c.icon != nullptr ? c.icon : "(null)");
        // Installed before the setup so that its messages are caught, and made anew for each case
        // so that no line carries over.
        CapturedLog log;
        std::unique_ptr<juce::DrawableButton> button;
        bool clicked = false;
        ResourceCache::setupIconButton (button, iconRow ("undo", c.icon, nullptr), iconGrey, highlight,
                                        [&clicked] { clicked = true; });

        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getName(), "undo");
        EXPECT_EQ (button->getNormalImage(), nullptr);
        EXPECT_EQ (button->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
        button->onClick();
        EXPECT_TRUE (clicked);
        EXPECT_EQ (log.lines.joinIntoString ("\n").contains ("Problem creating button"), c.faultLogged);
    }
}

TEST (ResourceCache, UnknownOnIconLeavesOnlyTheOnImagesOut)
{
    std::unique_ptr<juce::DrawableButton> button;
    ResourceCache::setupIconButton (button, iconRow ("next_preset", "cc_btn_next_svg", "nothing_svg"), iconGrey, highlight, {});

    EXPECT_TRUE (uses (button->getNormalImage(), iconGrey));
    button->setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (uses (button->getNormalImage(), iconGrey)); // falls back to the off image
}

TEST (ResourceCache, SettingUpAgainReplacesTheButton)
{
    std::unique_ptr<juce::DrawableButton> button;
    ResourceCache::setupIconButton (button, iconRow ("redo", "cc_btn_redo_svg", nullptr), iconGrey, highlight, {});
    // A SafePointer turns null when its component is deleted. Comparing addresses would not do, as
    // the second button may be allocated where the first one was.
    juce::Component::SafePointer<juce::DrawableButton> first (button.get());

    ResourceCache::setupIconButton (button, iconRow ("redo", "cc_btn_redo_svg", nullptr), iconGrey, highlight, {});
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_NE (button, nullptr);
}
