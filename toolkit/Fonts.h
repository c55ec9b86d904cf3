#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tsy
{
// Maps a font type, a height and a style text to a font. Types: 0 ordinary
// text, 1 file names and value read-outs, 2 fixed-width text, 3 header text.
// This base provider uses the platform's fonts.
class Fonts
{
public:
    enum Type
    {
        text = 0,
        plainText = 1,
        fixedWidth = 2,
        header = 3
    };

    Fonts() = default;
    virtual ~Fonts() = default;

    // A height not above 0 keeps the default height; an empty style keeps the plain style.
    virtual juce::Font getFont (int type, float height, const juce::String& style) const;

    JUCE_DECLARE_NON_COPYABLE (Fonts)
};
} // namespace tsy
