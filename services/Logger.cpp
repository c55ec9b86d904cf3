#include "services/Logger.h"

namespace tsy
{
// Placeholder until the log files are written: lines go to the debugger output.
Logger::Logger (const ProductInfo&, const juce::String&) {}
Logger::~Logger() = default;

void Logger::logMessage (const juce::String& message)
{
    juce::Logger::outputDebugString (message);
}

void Logger::log (const juce::String& message, const juce::String& tag, int)
{
    const auto line = tag + (tag.equalsIgnoreCase ("fault") ? "!|" : "| ") + message;
    if (auto* current = juce::Logger::getCurrentLogger())
        current->writeToLog (line);
    else
        juce::Logger::outputDebugString (line);
}

void Logger::logFault (const juce::String& message)
{
    log (message + "!", "FAULT", 4);
}

juce::String Logger::makeBannerLine (const juce::String& title)
{
    return "==" + title + juce::String::repeatedString ("=", juce::jmax (0, 72 - title.length()));
}

juce::String Logger::formatEntry (juce::String key, std::initializer_list<juce::String> values, const juce::String& separator)
{
    auto row = key.substring (0, 29).paddedRight (' ', 30) + separator;
    for (const auto& v : values)
        row += v;
    return row;
}
} // namespace tsy
