#include "services/Logger.h"

#include "services/ApplicationFolders.h"
#include "services/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace tsy
{
namespace
{
const juce::String bannerRule = juce::String::repeatedString ("=", 74);

// The loggers installed and still alive, in order of installation; the last
// one is current. Writing through the registry holds its mutex, so a logger
// that has left the registry receives no further line from it.
struct Registry
{
    std::mutex mutex;
    std::vector<Logger*> installed;
};

Registry& getRegistry()
{
    // Never destroyed: a logger may outlive the static objects at exit.
    static auto* registry = new Registry();
    return *registry;
}

// The files of every logger alive in this process, installed or not. Rotation
// leaves them alone: a running instance that logs rarely has an old date on
// its file, and many instances may start after it. The files of loggers in
// other processes are known by the hold each logger keeps on its file; this
// list still spares this process's files where the file system has no locks.
struct LiveLogFiles
{
    std::mutex mutex;
    std::vector<juce::File> files;
};

LiveLogFiles& getLiveLogFiles()
{
    // Never destroyed, like the registry.
    static auto* live = new LiveLogFiles();
    return *live;
}

void writeToCurrent (const juce::String& line);

// What JUCE sees as its current logger while any logger is installed. It is
// never destroyed, so a thread that read JUCE's pointer before a logger went
// away still reaches a live object, which forwards to the current logger.
struct Forwarder final : public juce::Logger
{
    void logMessage (const juce::String& message) override { writeToCurrent (message); }
};

Forwarder& getForwarder()
{
    static auto* forwarder = new Forwarder();
    return *forwarder;
}

void writeToCurrent (const juce::String& line)
{
    auto& registry = getRegistry();
    const std::lock_guard<std::mutex> guard (registry.mutex);
    if (! registry.installed.empty())
        registry.installed.back()->logMessage (line);
    else if (auto* other = juce::Logger::getCurrentLogger(); other != nullptr && other != &getForwarder())
        juce::Logger::writeToLog (line); // reaches a logger installed straight through JUCE
    else
        juce::Logger::outputDebugString (line);
}


juce::String threeDigits (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%03lld", static_cast<long long> (std::llround (value)));
    return text;
}
} // namespace

Logger::Logger (const ProductInfo& info, const juce::String& subFolder)
{
    const auto folder = getAppDataFolder (info, subFolder);
    logFile = folder.getChildFile (makeLogFileName (juce::Time::getCurrentTime()));
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
    {
        juce::Logger::outputDebugString ("Logger::Logger | Creating folder: " + folder.getFullPathName() + "...");
        // Another instance starting at the same time may be making the same
        // folders: a level it made first fails this call, which then tries on.
        auto result = folder.createDirectory();
        for (int attempt = 0; result.failed() && attempt < 8 && ! folder.isDirectory(); ++attempt)
            result = folder.createDirectory();
        if (! folder.isDirectory())
        {
            juce::Logger::outputDebugString ("Logger::Logger | " + result.getErrorMessage() + "!");
            return;
        }
    }

    // Held until the file exists, so that a logger starting on another
    // thread never takes this file for one that nobody writes.
    auto& live = getLiveLogFiles();
    const std::lock_guard<std::mutex> guard (live.mutex);
    deleteOldestLogFiles (folder, live.files);

    // Loggers starting in the same millisecond, in this process or in another
    // instance's, each claim a name by creating its file: a name that was
    // free when looked at may be taken by the time it is written.
    while (! heldFile.create (logFile))
    {
        if (! logFile.exists())
        {
            juce::Logger::outputDebugString ("Logger::Logger | Cannot create " + logFile.getFullPathName() + "!");
            break;
        }
        logFile = logFile.getNonexistentSibling();
    }
    live.files.push_back (logFile);
    writeStartOfLog (info);
}

Logger::~Logger()
{
    {
        auto& registry = getRegistry();
        const std::lock_guard<std::mutex> guard (registry.mutex);
        auto& installed = registry.installed;
        installed.erase (std::remove (installed.begin(), installed.end(), this), installed.end());

        // A logger installed straight through JUCE by someone else stays.
        const auto* current = juce::Logger::getCurrentLogger();
        if (current == this || current == &getForwarder())
            juce::Logger::setCurrentLogger (installed.empty() ? nullptr : &getForwarder());
    }

    try
    {
        writeEndOfLog();
    }
    catch (const std::exception&)
    {
    }

    auto& live = getLiveLogFiles();
    const std::lock_guard<std::mutex> guard (live.mutex);
    if (const auto found = std::find (live.files.begin(), live.files.end(), logFile); found != live.files.end())
        live.files.erase (found);
}

void Logger::install (Logger& logger)
{
    auto& registry = getRegistry();
    const std::lock_guard<std::mutex> guard (registry.mutex);
    auto& installed = registry.installed;
    installed.erase (std::remove (installed.begin(), installed.end(), &logger), installed.end());
    installed.push_back (&logger);
    juce::Logger::setCurrentLogger (&getForwarder());
}

void Logger::logMessage (const juce::String& message)
{
    // The time is taken before the lock: lines of two threads may land in the
    // opposite order of their stamps.
    const auto nowMs = juce::Time::getMillisecondCounterHiRes();
    const auto deltaMs = nowMs - lastMessageMs.load();
    lastMessageMs.store (nowMs);

    const auto now = juce::Time::getCurrentTime();
    const auto line = now.formatted ("%d-%m-%y| %H:%M:%S.") + juce::String (now.getMilliseconds()).paddedLeft ('0', 3)
                      + "| (+" + formatDelta (deltaMs) + "| " + message;

    // Nothing stays open between lines, so every line has reached the system
    // when this returns, even if the host crashes right after.
    const juce::ScopedLock scopedLock (lock);
    juce::FileOutputStream stream (logFile, 256);
    if (stream.failedToOpen())
    {
        juce::Logger::outputDebugString ("Problem opening log file: ");
        return;
    }
    stream.writeText (line + stream.getNewLineString(), false, false, nullptr);
}

void Logger::log (const juce::String& message, const juce::String& tag, int)
{
    writeToCurrent (tag + (tag.equalsIgnoreCase ("fault") ? "!|" : "| ") + message);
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
    for (const auto& value : values)
        row += value;
    return row;
}

juce::String Logger::makeLogFileName (juce::Time startTime)
{
    return "tsy_log" + startTime.formatted ("_%Y-%m-%d_%H-%M-%S") + "-" + juce::String (startTime.getMilliseconds()) + ".txt";
}

juce::String Logger::formatDelta (double deltaMs)
{
    // Exactly 0 means no earlier line to measure against.
    const auto ms = deltaMs == 0.0 ? 1.0e6 : deltaMs;
    if (ms > 0.0 && ms < 1000.0)
        return threeDigits (ms) + "ms)";
    if (ms < 1.0e6)
        return threeDigits (ms / 1000.0) + "s )";
    return ".... )";
}

void Logger::deleteOldestLogFiles (const juce::File& folder, const std::vector<juce::File>& liveFiles)
{
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "tsy_log*.txt");
    const auto nowMs = juce::Time::currentTimeMillis();

    // A file dated in the future is never taken for an old one, and neither is
    // a file a live logger writes, but both still count towards the files
    // kept. Each date is read once.
    std::vector<std::pair<juce::int64, juce::File>> earlier;
    for (const auto& file : files)
        if (const auto modifiedMs = file.getLastModificationTime().toMilliseconds();
            modifiedMs < nowMs && std::find (liveFiles.begin(), liveFiles.end(), file) == liveFiles.end())
            earlier.emplace_back (modifiedMs, file);

    std::stable_sort (earlier.begin(), earlier.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    // Room for the new file: maxLogFiles - 1 earlier ones stay. A file that a
    // logger of another process holds is passed over for the next older one,
    // so the bound still holds while enough files are free to go. A file that
    // cannot be deleted counts all the same, so that the loop ends.
    const auto excess = (size_t) juce::jmax (0, files.size() - maxLogFiles + 1);
    size_t removed = 0;
    for (size_t i = 0; i < earlier.size() && removed < excess; ++i)
        if (deleteFileUnlessHeld (earlier[i].second) != Deletion::held)
            ++removed;
}

void Logger::writeStartOfLog (const ProductInfo& info)
{
    logMessage (bannerRule);
    logMessage ("|                        ---- START OF LOG ----                          |");
    logMessage (bannerRule);
    logMessage ({});
    logMessage (ProductInfo::text (info.companyName) + " " + ProductInfo::text (info.productName) + " Log");
    logMessage ({});
}

void Logger::writeEndOfLog()
{
    logMessage ({});
    logMessage (bannerRule);
    logMessage ("|                        ---- END OF LOG ----                            |");
    logMessage (bannerRule);
}
} // namespace tsy
