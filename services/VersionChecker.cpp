#include "services/VersionChecker.h"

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

struct Reply
{
    juce::String text;
    bool tooLarge = false;
};

Reply readReply (const juce::URL& url, int timeoutMs)
{
    // File addresses are read from disk by createInputStream itself.
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (timeoutMs);
    auto stream = url.createInputStream (options);

    if (stream == nullptr)
        return {};

    juce::MemoryOutputStream data;
    data.writeFromInputStream (*stream, maxReplyBytes + 1);

    if ((juce::int64) data.getDataSize() > maxReplyBytes)
        return { {}, true };

    return { data.toString(), false };
}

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

struct VersionChecker::CheckPass
{
    explicit CheckPass (std::shared_ptr<VersionChecker> c) : checker (std::move (c)) {}
    ~CheckPass() { checker->checkRunning = false; }

    std::shared_ptr<VersionChecker> checker;

    JUCE_DECLARE_NON_COPYABLE (CheckPass)
};

VersionChecker::~VersionChecker() = default;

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

    auto pass = std::make_shared<CheckPass> (shared_from_this());
    const auto url = downloadUrl.getChildURL ("current/version.json");
    juce::Logger::writeToLog ("Connecting server for version: " + url.toString (true));

    // When the thread cannot start, the pass goes with the function and the
    // checker is free for the next call.
    juce::Thread::launch ([pass, url, running = currentVersion, timeoutMs = connectionTimeoutMs]() mutable
                          { runCheck (std::move (pass), url, running, timeoutMs); });
}

void VersionChecker::runCheck (std::shared_ptr<CheckPass> pass, const juce::URL& url, VersionTriplet running, int timeoutMs)
{
    const auto reply = readReply (url, timeoutMs);

    if (reply.tooLarge)
    {
        setVersionStateAsync (std::move (pass), invalidVersion, {});
        return;
    }

    if (reply.text.isEmpty())
    {
        setVersionStateAsync (std::move (pass), noResponse, {});
        return;
    }

    const auto parsed = juce::JSON::parse (reply.text);
    auto* object = parsed.getDynamicObject();

    // Not a version file at all: no result, and the next call asks again.
    if (object == nullptr)
        return;

    const auto published = parseVersion (object->getProperty ("version").toString());

    if ((published.major == 0 && published.minor == 0 && published.patch == 0)
        || published.major < 0 || published.minor < 0 || published.patch < 0)
    {
        setVersionStateAsync (std::move (pass), invalidVersion, {});
        return;
    }

    setVersionStateAsync (std::move (pass), isNewer (published, running) ? updateAvailable : upToDate, published);
}

void VersionChecker::setVersionStateAsync (std::shared_ptr<CheckPass> pass, State newState, VersionTriplet version)
{
    const auto finishedAt = juce::Time::getCurrentTime().toISO8601 (false);

    // Without a message loop the post fails and the pass is released here.
    juce::MessageManager::callAsync ([pass = std::move (pass), newState, version, finishedAt]() mutable
                                     {
                                         auto checker = pass->checker;
                                         checker->storeResult (newState, version, finishedAt);
                                         pass.reset();
                                         checker->sendSynchronousChangeMessage();
                                     });
}

void VersionChecker::storeResult (State newState, VersionTriplet version, const juce::String& finishedAt)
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
