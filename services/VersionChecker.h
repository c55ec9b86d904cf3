#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tsy
{
struct VersionTriplet
{
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// Learns in the background whether a newer version of the product has been
// published: it fetches "current/version.json" below `downloadUrl` at most
// once every three days and hands the result to the message thread, where the
// change listeners read `state` and `latestVersion`.
//
// One checker serves the whole process (getInstance). Everything except the
// download itself runs on the message thread: `downloadUrl`, `currentVersion`,
// `properties` and `connectionTimeoutMs` are set there, `latestVersion` is
// read there, and "lastVersionCheck" is written there when a result arrives.
// A running check never touches `properties`, so an owner that goes away only
// has to call releaseProperties before its properties are destroyed.
//
// The download runs on a thread the checker owns. When the last holder lets
// the checker go, the download is cancelled and the thread joined before the
// checker is gone, so no thread of the plug-in outlives its editors (a host
// may unload the library right after). A result still on its way to the
// message thread is then dropped.
class VersionChecker : public juce::ChangeBroadcaster,
                       public std::enable_shared_from_this<VersionChecker>
{
public:
    enum State : std::uint8_t
    {
        notChecked = 0,
        noResponse = 1,
        upToDate = 2,
        updateAvailable = 3,
        dismissed = 4,
        invalidVersion = 5
    };

    ~VersionChecker() override;

    // The process-wide checker; a new one is made when no holder keeps the last.
    static std::shared_ptr<VersionChecker> getInstance();

    // Starts one check unless the last one finished less than three days ago
    // or a check of this checker is still under way. Returns at once.
    void checkServer();

    // True from the start of a check until its result has been delivered (or
    // until it ended without one).
    bool isCheckRunning() const noexcept { return checkRunning.load(); }

    // Clears `properties` when it still points to the given object; an owner
    // calls this before its properties go. Another owner's properties stay.
    void releaseProperties (const juce::ApplicationProperties* goingAway) noexcept;

    // Splits at "." and ";" and reads the first three tokens as integers the
    // way atol does, clamped to the range of int.
    static VersionTriplet parseVersion (const juce::String& text);
    static juce::String versionToString (const VersionTriplet& version);
    // True when version is newer than `than`: by major, then minor, then patch.
    static bool isNewer (const VersionTriplet& version, const VersionTriplet& than);

    juce::URL downloadUrl;
    VersionTriplet currentVersion;
    VersionTriplet latestVersion;
    juce::ApplicationProperties* properties = nullptr;
    std::atomic<State> state { notChecked };

    // Gives up on a server that does not connect or stops sending for this long
    // (curl counts it in whole seconds), so that a hung check cannot hold back
    // every later one.
    int connectionTimeoutMs = 10000;

private:
    class CheckThread;

    VersionChecker();

    bool isHeldBackByLastCheck() const;
    void deliverResult (State newState, VersionTriplet version, const juce::String& finishedAt);

    // The current or last check's thread; replaced and destroyed on the
    // message thread only.
    std::unique_ptr<CheckThread> checkThread;
    std::atomic<bool> checkRunning { false };

    JUCE_DECLARE_NON_COPYABLE (VersionChecker)
};
} // namespace tsy
