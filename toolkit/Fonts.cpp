/*
 * Builds a font by starting from a plain 14-high sans-serif and overriding only what the caller
 * asked for.
 */
#include "toolkit/Fonts.h"

namespace tsy
{
juce::Font Fonts::getFont (int type, float height, const juce::String& style) const
{
    auto options = juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);

    // The other types keep the sans-serif face.
    if (type == fixedWidth)
        options = options.withName ("Courier");
    if (height > 0.0f)
        options = options.withHeight (height);
    if (style.isNotEmpty())
        options = options.withStyle (style);

    return juce::Font (options);
}
} // namespace tsy
