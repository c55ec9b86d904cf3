#pragma once

#include <juce_animation/juce_animation.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace tsy
{
// Slides one panel in from an edge of its parent, or out towards that edge,
// over a quarter of a second with an ease-in-out curve, and shows or hides it
// at the end. It advances once per display frame of the panel's screen.
class PanelSlideTravulon
{
public:
    enum Direction
    {
        fromLeft = 0,
        fromRight = 1,
        fromBottom = 2
    };

    PanelSlideTravulon (juce::Component& target, int direction);

    void slideIn();
    // The panel stays visible until the slide has finished.
    void slideOut();

    bool isShown() const noexcept { return shown; }
    bool isRunning() const noexcept { return running; }

    // The slide in progress, if any, for driving its time by hand.
    const std::optional<juce::Animator>& getTransition() const noexcept { return transition; }

    // The ease-in-out curve that every slide uses.
    static const std::function<float (float)>& getSharedEasing();

    std::function<void()> onFinished;

private:
    void startAnimation (bool show);
    void moveTo (juce::Rectangle<int> from, juce::Rectangle<int> to, float progress);

    juce::Component& target;
    int direction;
    double durationMs = 250.0;
    std::function<float (float)> easing;
    std::optional<juce::Animator> transition;
    juce::VBlankAnimatorUpdater updater;
    bool shown = true;
    bool running = false;
    juce::Rectangle<int> shownBounds;
    juce::Rectangle<int> startBounds;

    JUCE_DECLARE_NON_COPYABLE (PanelSlideTravulon)
};
} // namespace tsy
