#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tsy
{
// Keeps at most one owned overlay (a dialog) covering its owner component.
class OverlayManager
{
public:
    explicit OverlayManager (juce::Component& ownerComponent) : owner (ownerComponent) {}

    // Shows the new overlay over the whole owner, then deletes the previous
    // one; an empty pointer just deletes the current overlay.
    void setContent (std::unique_ptr<juce::Component> newContent);

    juce::Component& owner;
    // An overlay may close itself by resetting this pointer.
    std::unique_ptr<juce::Component> content;

private:
    JUCE_DECLARE_NON_COPYABLE (OverlayManager)
};
} // namespace tsy
