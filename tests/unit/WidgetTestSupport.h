#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/Look.h"

// Fixtures shared by the widget tests.
namespace widget_testing
{
// Makes a look JUCE's default while it lives, then puts the previous one back.
class ScopedDefaultLook
{
public:
    explicit ScopedDefaultLook (juce::LookAndFeel& look) : previous (&juce::LookAndFeel::getDefaultLookAndFeel())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
    }

    ~ScopedDefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel (previous); }

private:
    juce::LookAndFeel* previous;
};

// A look with metrics of its own, to tell them from the base look's.
struct WideLook : tsy::Look
{
    Sizes getSizes() const override { return { 7, 12, 30, 60, 3, 90, 20, 2, 9, 18.0f, 2.0f, 0.3f }; }
};

// Renders a component into an image of its size.
inline juce::Image paintToImage (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), false);
}
} // namespace widget_testing
