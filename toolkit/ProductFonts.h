#pragma once

#include "toolkit/Fonts.h"

namespace trv::gui
{
// The product's font provider: DM Sans for ordinary and header text, Roboto
// Mono for fixed-width text, from typefaces made once per process out of the
// embedded font files. The face is chosen by the style text (bold, light,
// italic, in any letter case); the style text is not applied otherwise.
class Fonts : public tsy::Fonts
{
public:
    Fonts() = default;

    juce::Font getFont (int type, float height, const juce::String& style) const override;

    // The embedded font file behind a type and style, or nullptr for the
    // types that use the platform's default font.
    static const char* getResourceName (int type, const juce::String& style);
};
} // namespace trv::gui
