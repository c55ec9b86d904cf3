#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tsy
{
// A title-bar button of a document window: one shape while off, another while
// toggled on, both filled in the button's colour (the whole button is filled
// instead while the mouse is over it).
class DocumentWindowButton : public juce::Button
{
public:
    DocumentWindowButton (const juce::String& name, juce::Colour colour, const juce::Path& normalShape,
                          const juce::Path& toggledShape);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::Colour colour;
    juce::Path normalShape, toggledShape;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DocumentWindowButton)
};
} // namespace tsy
