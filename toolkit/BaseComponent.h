#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/Look.h"

namespace tsy
{
// Base of the panels and most widgets: each keeps its own copy of the layout
// metrics of the look that was in force when it was built, so that layout code
// reads margins, gaps and thicknesses without asking the look.
class BaseComponent : public juce::Component
{
public:
    BaseComponent();
    ~BaseComponent() override = default;

    // Returns the component to its initial display state; nothing to do here.
    virtual void reset();

    // Taken once at construction; a later change of look does not refresh it.
    Look::Sizes sizes;

private:
    JUCE_DECLARE_NON_COPYABLE (BaseComponent)
};

// Gives the component a colour for the id only where its effective look does
// not define that id, so a look that knows the id always wins.
void setFallbackColour (juce::Component& component, int colourId, juce::Colour colour);

// The slider value-display mode kept in the component's "knob_show_value"
// property, 0 when it is absent.
int getShowValueMode (const juce::Component& component);
} // namespace tsy
