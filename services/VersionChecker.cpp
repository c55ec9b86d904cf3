#include "services/VersionChecker.h"

#include "services/RegularFile.h"

#include <limits>

namespace tsy
{
namespace
{
constexpr const char* lastCheckKey = "lastVersionCheck";
constexpr double checkIntervalSeconds = 259200.0;

// A version file is a few dozen bytes; anything far larger is not one, and
// reading it whole would let a broken or hostile server fill the memory.
constexpr juce::int64 maxReplyBytes = 64 * 1024;

// Leading blanks, an optional sign and the digits that follow; a token without
// digits reads as 0. Values beyond int saturate instead of overflowing.
int readClampedInteger (juce::String::CharPointerType p)
{
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    const juce::int64 limit = negative ? -(juce::int64) std::numeric_limits<int>::min()
                                       : (juce::int64) std::numeric_limits<int>::max();
    juce::int64 value = 0;

    for (; juce::CharacterFunctions::isDigit (*p); ++p)
        value = juce::jmin (limit, value * 10 + (*p - '0'));

    return (int) (negative ? -value : value);
}

} // namespace

bool VersionChecker::isNewer (const VersionTriplet& version, const VersionTriplet& than)
{
    if (version.major != than.major)
        return version.major > than.major;
    if (version.minor != than.minor)
        return version.minor > than.minor;
    return version.patch > than.patch;
}

// One check: downloads the version file, reads it and posts the result to the
// message thread. Its destructor cancels the download and joins the thread,
// so the checker that owns it never leaves a check running behind it.
class VersionChecker::CheckThread final : public juce::Thread
{
public:
    CheckThread (VersionChecker& owner, juce::URL address, VersionTriplet runningVersion, int timeout)
        : juce::Thread ("Version check"), checker (owner), weakChecker (owner.weak_from_this()),
          url (std::move (address)), running (runningVersion), timeoutMs (timeout)
    {
    }

    ~CheckThread() override
    {
        signalThreadShouldExit();
        {
            const juce::ScopedLock sl (downloadLock);
            if (download != nullptr)
                download->cancel();
        }
        // A cancelled download returns at curl's next wait step, within about
        // a second; nothing else in run() blocks.
        stopThread (-1);
    }

private:
    struct Outcome
    {
        bool delivered = false;
        State state = noResponse;
        VersionTriplet version;
    };

    void run() override
    {
        const auto outcome = readOutcome();

        if (outcome.delivered && ! threadShouldExit())
        {
            const auto finishedAt = juce::Time::getCurrentTime().toISO8601 (false);
            // The result goes to the checker only if it still exists by then.
            const bool posted = juce::MessageManager::callAsync (
                [weak = weakChecker, outcome, finishedAt]
                {
                    if (auto owner = weak.lock())
                        owner->deliverResult (outcome.state, outcome.version, finishedAt);
                });

            if (posted)
                return;
        }

        // No result is coming: the checker is free for the next call.
        checker.checkRunning = false;
    }

    Outcome readOutcome()
    {
        bool tooLarge = false;
        const auto text = readReply (tooLarge);

        if (tooLarge)
            return { true, invalidVersion, {} };

        if (text.isEmpty())
            return { true, noResponse, {} };

        const auto parsed = juce::JSON::parse (text);

        // Not a version file at all: no result, and the next call asks again.
        if (parsed.getDynamicObject() == nullptr)
            return {};

        const auto published = parseVersion (parsed.getDynamicObject()->getProperty ("version").toString());

        if ((published.major == 0 && published.minor == 0 && published.patch == 0)
            || published.major < 0 || published.minor < 0 || published.patch < 0)
            return { true, invalidVersion, {} };

        return { true, isNewer (published, running) ? updateAvailable : upToDate, published };
    }

    juce::String readReply (bool& tooLarge)
    {
        // A file address is read as stored documents read the files they
        // name: a pipe or a device there would block the open without end,
        // and with it the join of this thread when the last editor closes.
        if (url.isLocalFile())
        {
            juce::MemoryBlock bytes;
            if (readRegularFile (url.getLocalFile(), (size_t) maxReplyBytes, bytes, &tooLarge).isNotEmpty())
                return {};
            return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
        }

        auto web = std::make_unique<juce::WebInputStream> (url, false);
        web->withConnectionTimeout (timeoutMs);
        {
            // Published only while no stop is asked for, so that the
            // destructor either cancels it or this thread never starts it.
            const juce::ScopedLock sl (downloadLock);
            if (threadShouldExit())
                return {};
            download = web.get();
        }

        if (! web->connect (nullptr) || web->isError())
        {
            forgetDownload (web.get());
            return {};
        }

        juce::MemoryOutputStream data;
        data.writeFromInputStream (*web, maxReplyBytes + 1);
        forgetDownload (web.get());

        if ((juce::int64) data.getDataSize() > maxReplyBytes)
        {
            tooLarge = true;
            return {};
        }

        return data.toString();
    }

    // Before the stream goes, so that a stop no longer reaches it.
    void forgetDownload (juce::WebInputStream* web)
    {
        const juce::ScopedLock sl (downloadLock);
        if (download == web)
            download = nullptr;
    }

    VersionChecker& checker;
    const std::weak_ptr<VersionChecker> weakChecker;
    const juce::URL url;
    const VersionTriplet running;
    const int timeoutMs;

    juce::CriticalSection downloadLock;
    juce::WebInputStream* download = nullptr;

    JUCE_DECLARE_NON_COPYABLE (CheckThread)
};

VersionChecker::VersionChecker() = default;

VersionChecker::~VersionChecker()
{
    // Stops and joins a running check before anything it reads goes.
    checkThread.reset();
}

std::shared_ptr<VersionChecker> VersionChecker::getInstance()
{
    static juce::SpinLock lock;
    static std::weak_ptr<VersionChecker> current;

    const juce::SpinLock::ScopedLockType sl (lock);

    if (auto existing = current.lock())
        return existing;

    std::shared_ptr<VersionChecker> created (new VersionChecker());
    current = created;
    return created;
}

void VersionChecker::releaseProperties (const juce::ApplicationProperties* goingAway) noexcept
{
    if (properties == goingAway)
        properties = nullptr;
}

bool VersionChecker::isHeldBackByLastCheck() const
{
    if (properties == nullptr)
        return false;

    auto* settings = properties->getUserSettings();

    if (settings == nullptr || ! settings->containsKey (lastCheckKey))
        return false;

    // A text that is not a time reads as the epoch and holds nothing back; a
    // time in the future counts as recent.
    const auto last = juce::Time::fromISO8601 (settings->getValue (lastCheckKey));
    const auto elapsedSeconds = (double) (juce::Time::currentTimeMillis() - last.toMilliseconds()) * 0.001;
    return checkIntervalSeconds > elapsedSeconds;
}

void VersionChecker::checkServer()
{
    if (isHeldBackByLastCheck())
        return;

    bool idle = false;
    if (! checkRunning.compare_exchange_strong (idle, true))
        return;

    const auto url = downloadUrl.getChildURL ("current/version.json");
    juce::Logger::writeToLog ("Connecting server for version: " + url.toString (true));

    // The last check's thread has ended or is about to: replacing it joins it.
    checkThread = std::make_unique<CheckThread> (*this, url, currentVersion, connectionTimeoutMs);

    if (! checkThread->startThread())
        checkRunning = false;
}

void VersionChecker::deliverResult (State newState, VersionTriplet version, const juce::String& finishedAt)
{
    // The settings are touched only here, on the message thread, where their
    // owner also releases them.
    if (properties != nullptr)
    {
        if (auto* settings = properties->getUserSettings())
        {
            settings->setValue (lastCheckKey, finishedAt);
            settings->saveIfNeeded();
        }
    }

    juce::Logger::writeToLog ("Version received: " + versionToString (version));
    state.exchange (newState);
    latestVersion = version;
    checkRunning = false;
    sendSynchronousChangeMessage();
}

VersionTriplet VersionChecker::parseVersion (const juce::String& text)
{
    int parts[3] = {};
    auto p = text.getCharPointer();

    for (auto& part : parts)
    {
        part = readClampedInteger (p);

        while (! p.isEmpty() && *p != '.' && *p != ';')
            ++p;

        if (p.isEmpty())
            break;

        ++p;
    }

    return { parts[0], parts[1], parts[2] };
}

juce::String VersionChecker::versionToString (const VersionTriplet& version)
{
    return juce::String (version.major) + "." + juce::String (version.minor) + "." + juce::String (version.patch);
}
} // namespace tsy
