#pragma once

#include "core/TravulonProcessor.h"

namespace testing_support
{
// The lines a processor's log file gained since the capture began.
struct ProcessorLog
{
    explicit ProcessorLog (const trv::TravulonProcessor& p) : file (p.logger->getLogFile()), start (file.getSize()) {}

    juce::String text() const
    {
        juce::FileInputStream in (file);
        in.setPosition (start);
        return in.readEntireStreamAsString();
    }

    juce::StringArray lines() const
    {
        juce::StringArray result;
        result.addLines (text());
        result.removeEmptyStrings();
        return result;
    }

    juce::File file;
    juce::int64 start;
};
} // namespace testing_support
