#include "toolkit/BaseComponent.h"

namespace tsy
{
namespace
{
// The metrics of the component's effective look when that look is one of
// ours, else those of the base look. In a constructor the component has
// neither a look nor a parent yet, so this asks the process default look.
Look::Sizes getEffectiveSizes (const juce::Component& component)
{
    if (auto* look = dynamic_cast<Look*> (&component.getLookAndFeel()))
        return look->getSizes();

    return { 5, 10, 25, 50, 2, 100, 25, 1, 8, 16.0f, 1.0f, 0.2f };
}
} // namespace

BaseComponent::BaseComponent() : sizes (getEffectiveSizes (*this))
{
}

void BaseComponent::reset()
{
}

void setFallbackColour (juce::Component& component, int colourId, juce::Colour colour)
{
    if (! component.getLookAndFeel().isColourSpecified (colourId))
        component.setColour (colourId, colour);
}

int getShowValueMode (const juce::Component& component)
{
    return static_cast<int> (component.getProperties().getWithDefault ("knob_show_value", 0));
}
} // namespace tsy
