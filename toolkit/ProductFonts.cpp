/*
 * Turns a font type and a style text into one of eleven embedded faces and builds a juce::Font on
 * it. chooseFace alone makes that choice, so getResourceName and getFont agree on the file behind
 * a request. The typefaces are created once, by the constructor of a constant in this namespace,
 * and getFont only reads them.
 */
#include "toolkit/ProductFonts.h"

#include "BinaryData.h"

#include <array>

namespace trv::gui
{
namespace
{
enum Face
{
    sansRegular,
    sansItalic,
    sansBoldItalic,
    sansLight,
    sansLightItalic,
    sansBold,
    monoRegular,
    monoBold,
    monoLight,
    sansPlain,
    sansMedium,
    numFaces
};

// Indexed by Face, so the order must follow the enumerators. A forgotten last entry would still
// compile and become a null pointer. sansPlain and sansRegular name the same file but get a
// typeface each.
constexpr std::array<const char*, numFaces> faceResources {
    "DMSansRegular_ttf", "DMSansItalic_ttf",     "DMSansBoldItalic_ttf", "DMSansLight_ttf",
    "DMSansLightItalic_ttf", "DMSansBold_ttf",   "RobotoMonoRegular_ttf", "RobotoMonoBold_ttf",
    "RobotoMonoLight_ttf", "DMSansRegular_ttf",  "DMSansMedium_ttf"
};

// The typefaces live from library load to unload and are shared by every
// editor; fonts handed out keep their own references. A face whose file is
// not embedded stays empty and its requests get the platform's sans-serif.
struct EmbeddedFaces
{
    EmbeddedFaces()
    {
        for (size_t i = 0; i < faces.size(); ++i)
        {
            int size = 0;
            if (const auto* data = BinaryData::getNamedResource (faceResources[i], size); data != nullptr && size > 0)
                faces[i] = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        }
    }

    ~EmbeddedFaces()
    {
        for (auto it = faces.rbegin(); it != faces.rend(); ++it)
            *it = nullptr;
    }

    std::array<juce::Typeface::Ptr, numFaces> faces;
};

const EmbeddedFaces embeddedFaces;

int chooseFace (int type, const juce::String& style)
{
    // The words are found anywhere in the text, so "Semibold" counts as bold. Bold is tested
    // before light: "Bold Light Italic" gives sansBoldItalic for ordinary text.
    const bool bold = style.containsIgnoreCase ("bold");
    const bool light = style.containsIgnoreCase ("light");
    const bool italic = style.containsIgnoreCase ("italic");

    switch (type)
    {
        case tsy::Fonts::text:
            if (bold)
                return italic ? sansBoldItalic : sansBold;
            if (light)
                return italic ? sansLightItalic : sansLight;
            return italic ? sansItalic : sansRegular;
        case tsy::Fonts::plainText:
            return sansPlain;
        case tsy::Fonts::fixedWidth:
            // There is no italic fixed-width face here, so an italic request gets the upright one
            // of the same weight.
            return bold ? monoBold : (light ? monoLight : monoRegular);
        case tsy::Fonts::header:
            return sansMedium;
        default:
            // Marks a type without an embedded face. It must be tested for before the result is
            // used as an index, as both callers do.
            return -1;
    }
}
} // namespace

const char* Fonts::getResourceName (int type, const juce::String& style)
{
    const auto face = chooseFace (type, style);
    return face < 0 ? nullptr : faceResources[(size_t) face];
}

juce::Font Fonts::getFont (int type, float height, const juce::String& style) const
{
    const auto fallback = juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
    const auto face = chooseFace (type, style);
    if (face < 0)
        return juce::Font (fallback);

    const auto& typeface = embeddedFaces.faces[(size_t) face];
    auto options = typeface != nullptr ? juce::FontOptions (typeface) : fallback;
    // A height of zero or less leaves the options' own height, which is 14 for the fallback font.
    if (height > 0.0f)
        options = options.withHeight (height);
    return juce::Font (options);
}
} // namespace trv::gui
