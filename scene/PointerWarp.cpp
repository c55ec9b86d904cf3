/*
 * Measures vertical drags as fractions of the view's height while trying to hold the desktop
 * pointer in place.
 */
#include "scene/PointerWarp.h"

namespace trv
{
namespace
{
class DesktopPointerWarp final : public PointerWarp
{
public:
    bool warpTo (juce::Component& component, juce::Point<int> localPosition) override
    {
        auto& desktop = juce::Desktop::getInstance();
        if (! desktop.getMainMouseSource().canDoUnboundedMovement())
            return false;

        const auto screenPosition = component.localPointToGlobal (localPosition);
        juce::Desktop::setMousePosition (screenPosition);
        return juce::Desktop::getMousePosition() == screenPosition;
    }
};
} // namespace

float PointerWarp::takeVerticalMovement (juce::Component& view, juce::Point<float> mouse, juce::Point<float>& anchor)
{
    // A drag of 30 pixels in a view 300 high gives 0.1; jmax avoids dividing by a zero height.
    const float movement = (mouse.y - anchor.y) / (float) juce::jmax (1, view.getHeight());
    // Without a warp the anchor must advance, or the next event would count this movement again.
    if (! warpTo (view, anchor.toInt()))
        anchor = mouse;
    return movement;
}

PointerWarp& PointerWarp::getDesktopWarp()
{
    static DesktopPointerWarp warp;
    return warp;
}
} // namespace trv
