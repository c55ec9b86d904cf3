#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace trv
{
// Puts the mouse pointer back where a vertical drag started, so that the
// drag can go on without the pointer leaving the view. Where the pointer
// cannot be moved (touch input, some window systems) it says so, and the
// drag measures each movement from the previous event instead.
class PointerWarp
{
public:
    virtual ~PointerWarp() = default;

    // Moves the pointer to a position within a component; false when the
    // pointer is not there afterwards.
    virtual bool warpTo (juce::Component& component, juce::Point<int> localPosition) = 0;

    // The vertical movement of a drag since its anchor, as a fraction of the
    // view's height (downwards positive); the pointer is put back at the
    // anchor (truncated to whole pixels), or the anchor follows the mouse
    // where the pointer cannot be moved.
    float takeVerticalMovement (juce::Component& view, juce::Point<float> mouse, juce::Point<float>& anchor);

    // The desktop's pointer.
    static PointerWarp& getDesktopWarp();
};
} // namespace trv
