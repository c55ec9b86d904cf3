#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tsy
{
// The thirty theme colours of the editor. Every reader takes an entry through
// get(), which passes it once through a hue/saturation/brightness round trip,
// so that all drawing sees the same (slightly quantised) colour values.
class ColourPalette
{
public:
    enum Entry
    {
        darkestBackground = 0,
        nearBlack = 1,
        darkPanel = 2,
        midGrey = 3,
        grey = 4,
        dimGrey = 5,
        lightGrey = 6,
        paleGrey = 7,
        blue = 8,
        teal = 9,
        green = 10,
        red = 11,
        orange = 12,
        yellow = 13,
        accent = 14,
        windowBackground = 15,
        menuBackground = 16,
        boxOutline = 17,
        separator = 18,
        text = 19,
        lightText = 20,
        secondaryText = 21,
        track = 22,
        knobFill = 23,
        progress = 24,
        hyperlink = 25,
        resizerOutline = 26,
        familyDark = 27,
        familyDarker = 28,
        pointer = 29,
        numEntries = 30
    };

    // Fills the default theme.
    ColourPalette();

    // The entry as every reader must use it; an index outside the table gives transparent black.
    juce::Colour get (int entry) const;

    // Raw ARGB values, in entry order.
    std::array<juce::uint32, numEntries> argb;
};
} // namespace tsy
