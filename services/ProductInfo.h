#pragma once

#include <juce_core/juce_core.h>

namespace tsy
{
// The product's constant texts, from which the logger, the data folders, the
// preset library, the version checker and the about panel take names and
// addresses. Copied by value; a null text reads as empty.
struct ProductInfo
{
    const char* productName = nullptr;
    const char* version = nullptr;
    const char* description = nullptr;
    const char* companyName = nullptr;
    const char* legalLine = nullptr;
    const char* webAddress = nullptr;
    const char* contactEmail = nullptr;
    // The product's folder on the download server, ending in "/".
    const char* downloadBaseAddress = nullptr;
    const char* extraText = nullptr;

    // One of the texts as a string (UTF-8), empty when it is null.
    static juce::String text (const char* t) { return t != nullptr ? juce::String::fromUTF8 (t) : juce::String(); }
};
} // namespace tsy

namespace trv
{
// Environment variable that replaces the download base address, read once per
// process (for test servers and mirrors). A missing final "/" is added.
inline constexpr const char* downloadBaseVariable = "TRAVULON_DOWNLOAD_BASE";

// The texts of this product.
const tsy::ProductInfo& getProductInfo();
} // namespace trv
