/*
 * Tests the main panel's layout, its three sliding side panels, the hover help in the status line
 * and the painted background, then two duties of the editor around it. The fixture builds a
 * processor, installs the shared look and sizes a panel to 1600 x 1000. Slides normally advance
 * with display frames, so a test starts one through a toggle method and then calls finishAll()
 * before it reads the final state. The editor tests create their editor through the processor and
 * report its end before it is freed.
 */
#include <gtest/gtest.h>

#include "core/TravulonProcessor.h"
#include "editor/MainPanel.h"

namespace
{
using Rect = juce::Rectangle<int>;

struct MainPanelFixture : ::testing::Test
{
    // Runs after all members are built, so the resize lays out a complete panel.
    MainPanelFixture() { panel.setSize (1600, 1000); }

    // Runs a started slide to its end, as the display frames would.
    static void finish (tsy::PanelSlideTravulon& slide)
    {
        // A slide that never started or has already ended has nothing to advance, which lets
        // finishAll() call this for all three.
        if (! slide.getTransition().has_value() || ! slide.isRunning())
            return;
        // A copy of its own stays valid even if finishing the slide replaces what getTransition()
        // returns.
        const auto transition = *slide.getTransition();
        // The first update sets the starting time, the second is 99000 later and so past the end
        // of the slide.
        transition.update (1000.0);
        transition.update (100000.0);
    }

    void finishAll()
    {
        finish (panel.animateSlide);
        finish (panel.effectsSlide);
        finish (panel.outputSlide);
    }

    // The order in every expected array below: animate, effects, output.
    std::array<bool, 3> shown() const
    {
        return { panel.animateSlide.isShown(), panel.effectsSlide.isShown(), panel.outputSlide.isShown() };
    }

    // Declaration order matters: the look and the panel both use the processor, and the panel
    // needs the look in place. Destruction runs in reverse, so the panel goes first.
    trv::TravulonProcessor processor;
    // The shared look is JUCE's default while the editor that holds a panel lives.
    tsy::DefaultLook<trv::gui::Look>::Installation lookInstalled { processor.defaultLook };
    trv::gui::MainPanel panel { processor };
};
} // namespace

TEST_F (MainPanelFixture, LaysOutTheFrameAtTheDefaultSize)
{
    EXPECT_EQ (panel.headerBar.getBounds(), Rect (0, 0, 1600, 71));
    EXPECT_EQ (panel.animateButton->getBounds(), Rect (15, 91, 170, 20));
    EXPECT_EQ (panel.effectsButton->getBounds(), Rect (1419, 91, 170, 20));
    EXPECT_EQ (panel.expandButton->getBounds(), Rect (717, 91, 170, 20));
    EXPECT_EQ (panel.statusLabel.getBounds(), Rect (0, 960, 1600, 40));
    EXPECT_EQ (panel.outputPanel.getBounds(), Rect (13, 820, 1574, 140));
    // The side panels start 20 below the buttons, 91 + 20 + 20 = 131, and end where the output
    // panel begins, 131 + 689 = 820. The scene keeps 15 from each of them: 13 + 400 + 15 = 428 on
    // the left, 1187 - 15 = 1172 on the right.
    EXPECT_EQ (panel.animatePanel.getBounds(), Rect (13, 131, 400, 689));
    EXPECT_EQ (panel.effectsPanel.getBounds(), Rect (1187, 131, 400, 689));
    EXPECT_EQ (panel.scenePanel.getBounds(), Rect (428, 131, 744, 659));
    EXPECT_EQ (panel.background.getBounds(), Rect (0, 0, 1600, 1000));
    // Child 0 is the rearmost in JUCE, so the background cannot cover the other parts.
    EXPECT_EQ (panel.getChildComponent (0), &panel.background);
}

TEST_F (MainPanelFixture, NarrowRowShrinksOnlyTheSideButtons)
{
    panel.setSize (300, 1000);
    EXPECT_EQ (panel.animateButton->getBounds(), Rect (15, 91, 170, 20));
    // The effects button keeps its right margin of 11, ending at 289, and starts 10 after the
    // animate button at 195. That leaves 94 of its 170.
    EXPECT_EQ (panel.effectsButton->getBounds(), Rect (195, 91, 94, 20));
    EXPECT_EQ (panel.expandButton->getBounds().getWidth(), 170);
    EXPECT_EQ (panel.expandButton->getBounds().getHeight(), 20);
}

TEST_F (MainPanelFixture, ToggleActionsFollowTheirRules)
{
    // Hiding the animate panel leaves the others shown; the scene grows into its place.
    panel.toggleAnimatePanel();
    EXPECT_TRUE (panel.animateSlide.isRunning());
    panel.toggleAnimatePanel(); // ignored while it slides
    finishAll();
    EXPECT_EQ (shown(), (std::array<bool, 3> { false, true, true }));
    // The right edge stays at 15 + 1157 = 1172; only the left one moves.
    EXPECT_EQ (panel.scenePanel.getBounds(), Rect (15, 131, 1157, 659));

    // "View" with only effects and output shown hides both and leaves animate alone.
    panel.toggleExpandMode();
    finishAll();
    EXPECT_EQ (shown(), (std::array<bool, 3> { false, false, false }));
    // With everything hidden the scene is 15 from both sides, 1600 - 30 = 1570, and reaches down
    // to 131 + 839 = 970.
    EXPECT_EQ (panel.scenePanel.getBounds(), Rect (15, 131, 1570, 839));

    // Showing the animate panel brings back the output panel.
    panel.toggleAnimatePanel();
    finishAll();
    EXPECT_EQ (shown(), (std::array<bool, 3> { true, false, true }));

    // "FX" has no running check: a second click reverses the running slide.
    panel.toggleEffectsPanel();
    EXPECT_TRUE (panel.effectsSlide.isRunning());
    panel.toggleEffectsPanel();
    finishAll();
    // The reversed slide ends where it began, so the effects panel is still hidden.
    EXPECT_EQ (shown(), (std::array<bool, 3> { true, false, true }));

    // "View" with the animate panel shown hides everything shown.
    panel.toggleExpandMode();
    finishAll();
    EXPECT_EQ (shown(), (std::array<bool, 3> { false, false, false }));

    // "View" with nothing shown shows all three.
    panel.toggleExpandMode();
    finishAll();
    EXPECT_EQ (shown(), (std::array<bool, 3> { true, true, true }));
    EXPECT_EQ (panel.scenePanel.getBounds(), Rect (428, 131, 744, 659));
}

TEST_F (MainPanelFixture, ButtonActionsDoNothingOnceThePanelIsGone)
{
    auto owned = std::make_unique<trv::gui::MainPanel> (processor);
    // The copied callbacks outlive their panel, so each must notice that it is gone before
    // touching it. Returning from both calls is the whole check.
    auto action = owned->animateButton->onClick;
    auto finished = owned->animateSlide.onFinished;
    owned.reset();
    action();
    finished();
    SUCCEED();
}

TEST_F (MainPanelFixture, HoverHelpShowsTheCatalogueTextOfTheControlUnderTheMouse)
{
    juce::Component knob;
    knob.setName ("input_gain");
    panel.showHoverHelp (&knob);
    EXPECT_EQ (panel.statusLabel.message, "The input gain.");

    // A second move over the same control leaves the status line alone.
    panel.statusLabel.setMessage ({}, 5000);
    panel.showHoverHelp (&knob);
    EXPECT_EQ (panel.statusLabel.message, "");

    // A component named like a row's label finds the same row.
    juce::Component byLabel;
    byLabel.setName ("In");
    panel.showHoverHelp (&byLabel);
    EXPECT_EQ (panel.statusLabel.message, "The input gain.");

    // An unknown name clears the line.
    juce::Component unknown;
    unknown.setName ("no such control");
    panel.showHoverHelp (&unknown);
    EXPECT_EQ (panel.statusLabel.message, "");

    // The scene view's help follows the mode.
    juce::Component scene;
    scene.setName ("panner_scene");
    panel.showHoverHelp (&scene);
    EXPECT_EQ (panel.statusLabel.message, "Drag source to pan. Shift to change height. Alt to change perspective.");
    auto* mode = processor.parameters.getParameter ("anim-mode");
    // The host call takes a value from 0 to 1, so the mode's own value 1 is converted first.
    mode->setValueNotifyingHost (mode->convertTo0to1 (1.0f));
    // Moving to another control in between is needed, as a second move over the same scene
    // component would be ignored.
    panel.showHoverHelp (&knob);
    panel.showHoverHelp (&scene);
    EXPECT_EQ (panel.statusLabel.message,
               "Click to add point along path. Shift drag to change height. Alt to change perspective.");
}

TEST_F (MainPanelFixture, HoverHelpOfADisabledControlWithoutDisabledTextIsUnchanged)
{
    juce::Component parent, knob;
    parent.addChildComponent (knob);
    knob.setName ("input_gain");
    // Disabling the parent disables the knob too, although the knob's own flag stays on.
    parent.setEnabled (false);
    panel.showHoverHelp (&knob);
    EXPECT_EQ (panel.statusLabel.message, "The input gain.");
}

TEST_F (MainPanelFixture, BackgroundIsARadialGradientFromBrightCentreToDarkCorners)
{
    panel.setSize (200, 100);
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    {
        // The block ends the Graphics object, and with it any pending drawing, before pixels are
        // read.
        juce::Graphics g (image);
        panel.paintBackground (g);
    }
    const auto outer = panel.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    const auto centre = image.getPixelAt (100, 50);
    const auto corner = image.getPixelAt (0, 0);
    EXPECT_GT (centre.getRed(), corner.getRed() + 20);
    // At the corner the gradient has reached the look's window background; 1 allows for rounding.
    EXPECT_NEAR (corner.getRed(), outer.getRed(), 1);
    EXPECT_NEAR (corner.getBlue(), outer.getBlue(), 1);
    // Dots on a 20 px grid starting at (10, 10) brighten what lies beneath.
    EXPECT_GT (image.getPixelAt (10, 10).getRed(), image.getPixelAt (20, 20).getRed());
    // Between the dots the background is opaque as well.
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 255);
}

TEST (TravulonEditor, ReportsTheHostIndexOfTheKnobUnderTheMouse)
{
    trv::TravulonProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* panel = dynamic_cast<trv::gui::MainPanel*> (editor->getChildComponent (0));
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getBounds(), Rect (0, 0, 1600, 1000));
    EXPECT_EQ (editor->getControlParameterIndex (panel->outputPanel.inputGainSlider),
               processor.parameters.getParameter ("input_gain")->getParameterIndex());
    // A component that controls no parameter is reported as -1.
    EXPECT_EQ (editor->getControlParameterIndex (panel->animatePanel.worldPanel), -1);
    // JUCE expects the processor to be told while the editor still exists; the unique_ptr frees it
    // only when the test returns.
    processor.editorBeingDeleted (editor.get());
}

TEST (TravulonEditor, PollsForTooltipsOnlyWhileThePointerIsOverIt)
{
    trv::TravulonProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    // Searches the editor's children afresh on each call, so it shows whether a tooltip window
    // exists at that moment; null means none.
    const auto tooltipWindow = [&editor]() -> juce::TooltipWindow*
    {
        for (auto* child : editor->getChildren())
            if (auto* window = dynamic_cast<juce::TooltipWindow*> (child))
                return window;
        return nullptr;
    };
    // Events as the editor's listener on its children receives them.
    auto& child = *editor->getChildComponent (0);
    // Positions are relative to the first child, which fills the editor from (0, 0), so they equal
    // editor coordinates.
    const auto at = [&child] (juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &child, &child, now, position, now, 0, false);
    };

    EXPECT_EQ (tooltipWindow(), nullptr) << "the pointer is elsewhere";

    editor->mouseEnter (at ({ 300.0f, 200.0f }));
    auto* window = tooltipWindow();
    ASSERT_NE (window, nullptr);

    // The exit position is still inside the editor, so the same window has to survive.
    editor->mouseExit (at ({ 300.0f, 200.0f }));
    EXPECT_EQ (tooltipWindow(), window) << "from one child to the next";
    editor->mouseEnter (at ({ 320.0f, 200.0f }));
    EXPECT_EQ (tooltipWindow(), window);

    // A width of 1600 covers x from 0 to 1599, so 1600 is the first position outside, and this
    // exit removes the window.
    editor->mouseExit (at ({ 1600.0f, 200.0f }));
    EXPECT_EQ (tooltipWindow(), nullptr) << "out of the editor";
    processor.editorBeingDeleted (editor.get());
}
