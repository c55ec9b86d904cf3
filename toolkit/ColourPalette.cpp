/*
 * Supplies the default theme's colours and reads them back through a range check.
 */
#include "toolkit/ColourPalette.h"

namespace tsy
{
// The values stand in Entry order, eight to a row: the second row starts at 8, blue, and text, 19,
// is 0xffe7e7e2.
ColourPalette::ColourPalette()
    : argb { 0xff040406, 0xff0b0c0b, 0xff20201f, 0xff41413d, 0xff5f5f5a, 0xff919088, 0xffc3c2b7, 0xffd5d4cc,
             0xff0071c1, 0xff17a19a, 0xff3e9c49, 0xffb75757, 0xffbe750e, 0xffb7ac57, 0xffb75757, 0xff0b0c0b,
             0xff0b0c0b, 0xff292927, 0xff2d2d2b, 0xffe7e7e2, 0xffd5d4cc, 0xff919088, 0xffc3c2b7, 0xffffffff,
             0xff0071c1, 0xff0071c1, 0xff0071c1, 0xff161616, 0xff121212, 0xfff9f9f7 }
{
}

juce::Colour ColourPalette::get (int entry) const
{
    if (entry < 0 || entry >= numEntries)
    {
        // Debug builds stop here; otherwise -1 or 30 simply draws nothing.
        jassertfalse;
        return juce::Colours::transparentBlack;
    }
    return juce::Colour (argb[(size_t) entry]).withMultipliedSaturation (1.0f);
}
} // namespace tsy
