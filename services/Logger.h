#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <initializer_list>

#include "services/ProductInfo.h"

namespace tsy
{
// The plug-in's log-file writer. Every part reports through the static
// helpers, from any thread.
class Logger : public juce::Logger
{
public:
    Logger (const ProductInfo& info, const juce::String& subFolder);
    ~Logger() override;

    void logMessage (const juce::String& message) override;

    static void log (const juce::String& message, const juce::String& tag, int level);
    static void logFault (const juce::String& message);
    static juce::String makeBannerLine (const juce::String& title);
    static juce::String formatEntry (juce::String key, std::initializer_list<juce::String> values, const juce::String& separator);

    const juce::File& getLogFile() const noexcept { return logFile; }

private:
    juce::File logFile;
    juce::CriticalSection lock;
    std::atomic<double> lastMessageMs { 0.0 };
};
} // namespace tsy
