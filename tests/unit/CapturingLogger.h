#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
// Installs itself as the current logger for its lifetime and keeps every line,
// from any thread; the logger it replaced is put back afterwards.
struct CapturingLogger : juce::Logger
{
    CapturingLogger() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }

    juce::String text() const
    {
        const juce::ScopedLock sl (lock);
        return lines.joinIntoString ("\n");
    }

    juce::StringArray lines;
    juce::CriticalSection lock;
    juce::Logger* previous;
};
} // namespace testing_support
