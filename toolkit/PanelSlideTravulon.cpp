/*
 * Slides a panel between its place on the parent and a spot just outside one edge. slideIn and
 * slideOut record the wanted state and call startAnimation, which drops any earlier slide, works
 * out both end positions and hands a new animator to the frame-driven updater. The animator calls
 * moveTo as it runs, and its completion callback settles bounds and visibility.
 */
#include "toolkit/PanelSlideTravulon.h"

namespace tsy
{
PanelSlideTravulon::PanelSlideTravulon (juce::Component& targetComponent, int edge)
    : target (targetComponent), direction (edge), easing (getSharedEasing()), updater (&targetComponent)
{
}

const std::function<float (float)>& PanelSlideTravulon::getSharedEasing()
{
    static const auto curve = juce::Easings::createCubicBezier (0.65f, 0.0f, 0.35f, 1.0f);
    return curve;
}

void PanelSlideTravulon::slideIn()
{
    shown = true;
    target.setVisible (true);
    startAnimation (true);
}

void PanelSlideTravulon::slideOut()
{
    shown = false;
    startAnimation (false);
}

void PanelSlideTravulon::startAnimation (bool show)
{
    // A slide still in progress stops where it is and never completes: the
    // new slide starts from there.
    shownBounds = target.getBounds();
    running = false;
    transition.reset();

    const auto* parent = target.getParentComponent();
    if (parent == nullptr || shownBounds.getWidth() < 1 || shownBounds.getHeight() < 1)
        return;

    // Only one coordinate differs from the shown place: a panel 200 wide in a parent of 800 hides
    // at x = -200 on the left or x = 800 on the right.
    auto hiddenBounds = shownBounds;
    if (direction == fromLeft)
        hiddenBounds.setX (-shownBounds.getWidth());
    else if (direction == fromRight)
        hiddenBounds.setX (parent->getWidth());
    else
        hiddenBounds.setY (parent->getHeight());

    const auto start = show ? hiddenBounds : shownBounds;
    const auto end = show ? shownBounds : hiddenBounds;
    startBounds = start;
    target.setBounds (start);

    transition = juce::ValueAnimatorBuilder {}
                     .withDurationMs (durationMs)
                     .withEasing (easing)
                     .withValueChangedCallback ([this, start, end] (float v) { moveTo (start, end, v); })
                     .withOnCompleteCallback ([this, show] {
                         running = false;
                         // After a slide out the panel is put back at its shown place as it is
                         // hidden, so the next slide in can read that place from its bounds.
                         target.setBounds (shownBounds);
                         target.setVisible (show);
                         shown = show;
                         if (onFinished)
                             onFinished();
                     })
                     .build();
    running = true;
    updater.addAnimator (*transition);
    transition->start();
}

void PanelSlideTravulon::moveTo (juce::Rectangle<int> from, juce::Rectangle<int> to, float v)
{
    auto bounds = target.getBounds();
    if (direction == fromBottom)
        bounds.setY (juce::roundToInt (from.getY() + v * (to.getY() - from.getY())));
    else
        bounds.setX (juce::roundToInt (from.getX() + v * (to.getX() - from.getX())));
    target.setBounds (bounds);
}
} // namespace tsy
