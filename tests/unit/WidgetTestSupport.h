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
// Whether some pixel of the image is within the tolerance of the colour in
// every channel (text edges are blended, so their cores are looked for).
inline bool hasPixelNear (const juce::Image& image, juce::Colour colour, int tolerance = 60)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) <= tolerance && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (p.getBlue() - colour.getBlue()) <= tolerance)
                return true;
        }
    return false;
}
} // namespace widget_testing
