#include "toolkit/OverlayManager.h"

namespace tsy
{
void OverlayManager::setContent (std::unique_ptr<juce::Component> newContent)
{
    if (newContent != nullptr)
    {
        newContent->setBounds (owner.getLocalBounds());
        owner.addAndMakeVisible (*newContent);
    }

    // The new overlay is in place before the old one goes; deleting a child
    // removes it from its parent.
    std::swap (content, newContent);
}
} // namespace tsy
