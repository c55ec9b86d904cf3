#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <initializer_list>
#include <vector>

#include "services/ProductInfo.h"
#include "services/RegularFile.h"

namespace tsy
{
// The plug-in's log-file writer: one file per plug-in instance, one
// time-stamped line per message, rotated so that a folder keeps at most 30
// files. The file of a logger still alive, in this process or in another one
// (a host that runs each plug-in in a process of its own, a plug-in scanner),
// is never deleted: each logger holds its file for its lifetime, and rotation
// passes held files over for older ones. While more loggers live than the
// bound allows, more files remain; the first logger to start once enough of
// them have ended trims the folder back. Every part reports through the
// static helpers, from any thread.
//
// Several instances may live in one process. Installed loggers are kept in a
// process-wide, lock-guarded registry; the most recently installed live one
// receives the lines of `log`, `logFault` and `juce::Logger::writeToLog`, and
// when it is destroyed the previous live one takes over again.
class Logger : public juce::Logger
{
public:
    // Chooses a new file in the application-data sub-folder, creates the
    // folder when missing, deletes the oldest files and writes the start banner.
    // The owner installs the logger afterwards with `install`.
    Logger (const ProductInfo& info, const juce::String& subFolder);
    ~Logger() override;

    // Appends one time-stamped line to this logger's file.
    void logMessage (const juce::String& message) override;

    // Makes this logger the process's current one. Message thread.
    static void install (Logger& logger);

    // Hands tag + separator + message to the current logger; while none is
    // installed, to a logger installed straight through JUCE, or else to the
    // debugger output. The separator is "!|" for the tag "fault" in any case
    // and "| " otherwise. The level does not change the line.
    static void log (const juce::String& message, const juce::String& tag, int level);
    static void logFault (const juce::String& message);

    static juce::String makeBannerLine (const juce::String& title);
    static juce::String formatEntry (juce::String key, std::initializer_list<juce::String> values, const juce::String& separator);

    // The SYSTEM and CPU sections of the start-up report.
    static std::vector<juce::String> addSystemInfo();

    // "tsy_log_<date>_<time>-<milliseconds>.txt" for a logger started at startTime.
    static juce::String makeLogFileName (juce::Time startTime);
    // The field that shows the time since the previous line, e.g. "012ms)".
    static juce::String formatDelta (double deltaMs);

    const juce::File& getLogFile() const noexcept { return logFile; }

    // Tag of ordinary lines: as wide as "FAULT".
    static constexpr const char* ordinaryTag = "LOG  ";
    static constexpr int maxLogFiles = 30;

private:
    void writeStartOfLog (const ProductInfo& info);
    void writeEndOfLog();
    static void deleteOldestLogFiles (const juce::File& folder, const std::vector<juce::File>& liveFiles);

    juce::File logFile;
    // Marks the file as written for as long as this logger lives.
    HeldFile heldFile;
    juce::CriticalSection lock;
    std::atomic<double> lastMessageMs { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (Logger)
};
} // namespace tsy
