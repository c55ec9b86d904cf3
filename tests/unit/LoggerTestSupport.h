#pragma once

#include <juce_core/juce_core.h>

#include "services/ProductInfo.h"

namespace testing_support
{
inline tsy::ProductInfo makeTestProductInfo()
{
    tsy::ProductInfo info;
    info.productName = "Gamma Delta";
    info.version = "1.2.3";
    info.companyName = "Alpha Beta";
    return info;
}

// The log folder of makeTestProductInfo below the current HOME.
inline juce::File getTestLogFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Alpha_Beta/Gamma_Delta/log");
}

// A file's lines with the time stamp and the delta field removed.
inline juce::StringArray readLogMessages (const juce::File& file)
{
    juce::StringArray lines;
    file.readLines (lines);
    lines.removeEmptyStrings (false); // readLines leaves one empty entry after the final line break
    juce::StringArray messages;
    for (const auto& line : lines)
        messages.add (line.fromFirstOccurrenceOf (")| ", false, false));
    return messages;
}
} // namespace testing_support
