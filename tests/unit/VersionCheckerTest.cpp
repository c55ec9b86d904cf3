#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

#include "HostileInput.h"
#include "MessageLoopSupport.h"
#include "TemporaryHome.h"
#include "core/TravulonProcessor.h"
#include "services/VersionChecker.h"

namespace
{
using tsy::VersionChecker;
using tsy::VersionTriplet;

constexpr const char* lastCheckKey = "lastVersionCheck";

::testing::AssertionResult sameVersion (const VersionTriplet& actual, const VersionTriplet& expected)
{
    if (actual.major == expected.major && actual.minor == expected.minor && actual.patch == expected.patch)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << VersionChecker::versionToString (actual) << " instead of "
                                         << VersionChecker::versionToString (expected);
}

// The reply server of tests/support, one per test program, on a free port of
// 127.0.0.1; killed when the program ends.
class ReplyServer
{
public:
    static ReplyServer& get()
    {
        static ReplyServer server;
        return server;
    }

    ~ReplyServer() { process.kill(); }

    bool isRunning() const { return port > 0; }

    juce::URL base (const juce::String& route) const
    {
        return juce::URL ("http://127.0.0.1:" + juce::String (port) + "/" + route + "/");
    }

private:
    ReplyServer()
    {
        const auto script = juce::File (TRAVULON_SOURCE_DIR).getChildFile ("tests/support/version_server.py");

        if (! process.start (juce::StringArray { "python3", script.getFullPathName() }, juce::ChildProcess::wantStdOut))
            return;

        juce::String line;
        char c = 0;
        while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
            line += c;

        port = line.fromFirstOccurrenceOf ("PORT ", false, false).getIntValue();
    }

    juce::ChildProcess process;
    int port = 0;
};

int closedPort()
{
    juce::StreamingSocket socket;
    socket.createListener (0, "127.0.0.1");
    const auto port = socket.getBoundPort();
    socket.close();
    return port;
}

class LineCollector : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }

    int countStartingWith (const juce::String& prefix) const
    {
        const juce::ScopedLock sl (lock);
        int n = 0;
        for (const auto& line : lines)
            n += line.startsWith (prefix) ? 1 : 0;
        return n;
    }

    void clear()
    {
        const juce::ScopedLock sl (lock);
        lines.clear();
    }

    juce::StringArray getLines() const
    {
        const juce::ScopedLock sl (lock);
        return lines;
    }

private:
    juce::CriticalSection lock;
    juce::StringArray lines;
};

struct ResultListener : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        ++calls;
        auto* checker = static_cast<VersionChecker*> (source);
        seenState = checker->state.load();
        seenLatest = checker->latestVersion;
    }

    int calls = 0;
    VersionChecker::State seenState = VersionChecker::notChecked;
    VersionTriplet seenLatest;
};

// Application settings in a folder of their own.
struct SettingsFolder
{
    SettingsFolder()
    {
        folder.createDirectory();
        juce::PropertiesFile::Options options;
        options.applicationName = "VersionCheckerTest";
        options.filenameSuffix = ".settings";
        options.folderName = folder.getFullPathName();
        properties = std::make_unique<juce::ApplicationProperties>();
        properties->setStorageParameters (options);
    }

    ~SettingsFolder()
    {
        properties.reset();
        folder.deleteRecursively();
    }

    juce::PropertiesFile& settings() { return *properties->getUserSettings(); }

    bool savedFileHoldsCheckTime() const
    {
        return folder.getChildFile ("VersionCheckerTest.settings").loadFileAsString().contains (lastCheckKey);
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("VersionCheckerTest-" + juce::Uuid().toString());
    std::unique_ptr<juce::ApplicationProperties> properties;
};

// The editor's view of the checker: it holds it, gives it the settings and
// listens for results.
class VersionCheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (ReplyServer::get().isRunning()) << "python3 reply server did not start";
        juce::Logger::setCurrentLogger (&log);
        checker = VersionChecker::getInstance();
        checker->properties = store.properties.get();
        checker->currentVersion = { 1, 2, 3 };
        checker->addChangeListener (&listener);
    }

    void TearDown() override
    {
        EXPECT_TRUE (waitForCheck());
        checker->removeChangeListener (&listener);
        checker->releaseProperties (store.properties.get());
        checker.reset();
        juce::Logger::setCurrentLogger (nullptr);
    }

    bool waitForCheck()
    {
        return testing_support::dispatchUntil ([this] { return ! checker->isCheckRunning(); });
    }

    // Runs one check against the route and waits for its end.
    void check (const juce::String& route)
    {
        checker->downloadUrl = ReplyServer::get().base (route);
        checker->checkServer();
        ASSERT_TRUE (checker->isCheckRunning());
        ASSERT_TRUE (waitForCheck());
    }

    SettingsFolder store;
    LineCollector log;
    ResultListener listener;
    std::shared_ptr<VersionChecker> checker;
    std::unique_ptr<testing_support::Watchdog> hangGuard;
};

TEST (VersionCheckerParse, ReadsUpToThreeTokensLikeAtolClampedToInt)
{
    const struct
    {
        const char* text;
        VersionTriplet expected;
    } cases[] = {
        { "1.2.3", { 1, 2, 3 } },
        { "2;0", { 2, 0, 0 } },
        { "1..5", { 1, 0, 5 } },
        { "r1.2", { 0, 2, 0 } },
        { "", { 0, 0, 0 } },
        { " +7.-3;4.9", { 7, -3, 4 } },
        { "1.2.3beta", { 1, 2, 3 } },
        { "99999999999.1.1", { INT_MAX, 1, 1 } },
        { "-99999999999999999999999.0.2147483648", { INT_MIN, 0, INT_MAX } },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (sameVersion (VersionChecker::parseVersion (c.text), c.expected)) << '"' << c.text << '"';

    EXPECT_EQ (VersionChecker::versionToString ({ 10, 0, -2 }), "10.0.-2");
}

TEST (VersionCheckerInstance, SharedWhileHeldAndFreshOnceReleased)
{
    auto first = VersionChecker::getInstance();
    EXPECT_EQ (VersionChecker::getInstance(), first);

    first->state = VersionChecker::upToDate;
    std::weak_ptr<VersionChecker> old = first;
    first.reset();
    EXPECT_TRUE (old.expired());

    auto fresh = VersionChecker::getInstance();
    EXPECT_EQ (fresh->state.load(), VersionChecker::notChecked);
    EXPECT_TRUE (sameVersion (fresh->latestVersion, {}));
}

TEST (VersionCheckerInstance, ReleasePropertiesForgetsOnlyItsOwn)
{
    auto checker = VersionChecker::getInstance();
    juce::ApplicationProperties first, second;

    checker->properties = &first;
    checker->properties = &second; // another editor took over
    checker->releaseProperties (&first);
    EXPECT_EQ (checker->properties, &second);

    checker->releaseProperties (&second);
    EXPECT_EQ (checker->properties, nullptr);
}

TEST_F (VersionCheckerTest, RepliesGiveStateAndVersionAndStoreTheCheckTime)
{
    const struct
    {
        const char* route;
        VersionTriplet running;
        VersionChecker::State state;
        VersionTriplet latest;
    } cases[] = {
        { "v/1.2.3", { 1, 2, 2 }, VersionChecker::updateAvailable, { 1, 2, 3 } },
        { "v/1.2.3", { 0, 9, 0 }, VersionChecker::updateAvailable, { 1, 2, 3 } },
        { "v/1.2.3", { 1, 2, 3 }, VersionChecker::upToDate, { 1, 2, 3 } },
        { "v/1.2.3", { 1, 10, 0 }, VersionChecker::upToDate, { 1, 2, 3 } },
        { "v/2;0", { 1, 9, 9 }, VersionChecker::updateAvailable, { 2, 0, 0 } },
        { "v/1..5", { 1, 0, 4 }, VersionChecker::updateAvailable, { 1, 0, 5 } },
        { "v/r1.2", { 0, 3, 0 }, VersionChecker::upToDate, { 0, 2, 0 } },
        { "v/99999999999.0.0", { 1, 0, 0 }, VersionChecker::updateAvailable, { INT_MAX, 0, 0 } },
        { "v/0.0.0", { 1, 0, 0 }, VersionChecker::invalidVersion, {} },
        { "v/-1.2.3", { 1, 0, 0 }, VersionChecker::invalidVersion, {} },
        { "body/noversion", { 1, 0, 0 }, VersionChecker::invalidVersion, {} },
        { "body/huge", { 1, 0, 0 }, VersionChecker::invalidVersion, {} },
        { "body/empty", { 1, 0, 0 }, VersionChecker::noResponse, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.route);
        store.settings().removeValue (lastCheckKey);
        store.settings().saveIfNeeded();
        checker->latestVersion = { 7, 7, 7 };
        checker->currentVersion = c.running;
        listener.calls = 0;

        check (c.route);

        EXPECT_EQ (listener.calls, 1);
        EXPECT_EQ (listener.seenState, c.state);
        EXPECT_TRUE (sameVersion (listener.seenLatest, c.latest));

        const auto stored = juce::Time::fromISO8601 (store.settings().getValue (lastCheckKey));
        EXPECT_LT (std::abs ((juce::Time::getCurrentTime() - stored).inSeconds()), 60.0);
        EXPECT_TRUE (store.savedFileHoldsCheckTime());
        EXPECT_EQ (log.countStartingWith ("Version received: " + VersionChecker::versionToString (c.latest)), 1)
            << log.getLines().joinIntoString ("\n");
        log.clear();
    }
}

TEST_F (VersionCheckerTest, LogsTheRequestAddressAndTheReceivedVersion)
{
    check ("v/2.0.1");

    const auto lines = log.getLines();
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[0], "Connecting server for version: " + ReplyServer::get().base ("v/2.0.1").toString (false) + "current/version.json");
    EXPECT_EQ (lines[1], "Version received: 2.0.1");
}

TEST_F (VersionCheckerTest, ReplyThatIsNoJsonObjectChangesNothing)
{
    for (const auto* route : { "body/notjson", "body/array", "body/number", "body/text", "body/broken" })
    {
        SCOPED_TRACE (route);
        check (route);

        EXPECT_EQ (listener.calls, 0);
        EXPECT_EQ (checker->state.load(), VersionChecker::notChecked);
        EXPECT_FALSE (store.settings().containsKey (lastCheckKey));
        EXPECT_EQ (log.countStartingWith ("Version received: "), 0);
    }
}

TEST_F (VersionCheckerTest, StoredCheckTimeHoldsChecksBackForThreeDays)
{
    const auto ago = [] (int seconds)
    { return (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (seconds)).toISO8601 (false); };

    const struct
    {
        juce::String stored;
        bool runs;
    } cases[] = {
        { ago (259199), false },
        { ago (259200), true },
        { ago (-3600), false }, // a time in the future counts as recent
        { "", true },
        { "not a time", true },
    };

    checker->downloadUrl = ReplyServer::get().base ("v/1.2.3");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        store.settings().setValue (lastCheckKey, c.stored);
        checker->checkServer();
        EXPECT_EQ (checker->isCheckRunning(), c.runs);
        ASSERT_TRUE (waitForCheck());
    }

    // Without settings every call checks and nothing is stored.
    checker->properties = nullptr;
    const auto recent = ago (10);
    store.settings().setValue (lastCheckKey, recent);
    checker->checkServer();
    EXPECT_TRUE (checker->isCheckRunning());
    ASSERT_TRUE (waitForCheck());
    EXPECT_EQ (store.settings().getValue (lastCheckKey), recent);
}

TEST_F (VersionCheckerTest, UnreachableServerAndStalledReplyEndQuicklyAsNoResponse)
{
    checker->connectionTimeoutMs = 500;

    const juce::String addresses[] = { "http://127.0.0.1:" + juce::String (closedPort()) + "/",
                                       ReplyServer::get().base ("slow/6000").toString (false) };

    for (const auto& address : addresses)
    {
        SCOPED_TRACE (address);
        store.settings().removeValue (lastCheckKey);
        listener.calls = 0;

        checker->downloadUrl = juce::URL (address); // moved: JUCE copy-assigns an empty post-data block with a null memcpy
        checker->checkServer();
        ASSERT_TRUE (waitForCheck());

        // The stalled server would answer with a version after 6 s: "no
        // response" shows that the time-out ended the check before.
        EXPECT_EQ (listener.calls, 1);
        EXPECT_EQ (listener.seenState, VersionChecker::noResponse);
        EXPECT_TRUE (store.settings().containsKey (lastCheckKey));
    }
}

// A file address is read only when it names a regular file of a version
// file's size: a pipe that nobody writes (or a device) would hold the check,
// and the editor closing after it, for ever.
TEST_F (VersionCheckerTest, FileAddressReadsOnlyARegularFileOfBoundedSize)
{
    const auto base = store.folder.getChildFile ("download");
    const auto versionFile = base.getChildFile ("current/version.json");
    ASSERT_TRUE (versionFile.getParentDirectory().createDirectory());

    const struct
    {
        const char* what;
        std::function<bool()> make;
        VersionChecker::State state;
        VersionTriplet latest;
    } cases[] = {
        { "regular file", [&] { return versionFile.replaceWithText (R"({"version": "1.3.0"})"); },
          VersionChecker::updateAvailable, { 1, 3, 0 } },
        { "file beyond the bound",
          [&] { return versionFile.replaceWithText (R"({"version": "9.9.9", "padding": ")" + juce::String::repeatedString ("x", 70000) + "\"}"); },
          VersionChecker::invalidVersion, {} },
        { "nothing", [] { return true; }, VersionChecker::noResponse, {} },
        { "folder", [&] { return versionFile.createDirectory().wasOk(); }, VersionChecker::noResponse, {} },
#if ! JUCE_WINDOWS
        { "pipe", [&] { return ::mkfifo (versionFile.getFullPathName().toRawUTF8(), 0600) == 0; },
          VersionChecker::noResponse, {} },
#endif
    };

    // Kept until the checker has gone after the test: a check stuck on the
    // pipe holds up that too.
    hangGuard = std::make_unique<testing_support::Watchdog> (10.0, [] { return std::string ("a version check of a file address"); });
    checker->downloadUrl = juce::URL (base);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        versionFile.deleteRecursively();
        ASSERT_TRUE (c.make());
        store.settings().removeValue (lastCheckKey);
        listener.calls = 0;

        checker->checkServer();
        ASSERT_TRUE (waitForCheck());

        EXPECT_EQ (listener.calls, 1);
        EXPECT_EQ (listener.seenState, c.state);
        EXPECT_TRUE (sameVersion (listener.seenLatest, c.latest));
    }
}

TEST_F (VersionCheckerTest, QuickSecondCallConcurrentWithACheckStartsNothing)
{
    checker->downloadUrl = ReplyServer::get().base ("slow/300");
    checker->checkServer();
    checker->checkServer();
    ASSERT_TRUE (waitForCheck());

    // A second check would have had time to deliver as well. A busy machine
    // can only hide such a fault here, never fail a sound checker.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_EQ (log.countStartingWith ("Connecting server for version: "), 1);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (listener.seenState, VersionChecker::upToDate);
}

// The threads of this process, as the system lists them.
int countThreads()
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                            juce::File::findDirectories))
        count += entry.isDirectory() ? 1 : 0;
    return count;
}

// A host opens an editor, the editor's check waits on a server that has
// accepted the connection and never answers (or answers long after), and the
// host closes the editor and ends the instance, again and again: each check
// ends with the last editor, and no thread of the plug-in is left behind
// (one left running would execute code of a library the host may unload).
TEST (VersionCheckerOwner, EditorsClosingDuringAStalledCheckLeaveNoThread)
{
    ASSERT_TRUE (ReplyServer::get().isRunning());
    testing_support::TemporaryHome home;

    // Never accepted: the system completes the connection and nothing answers.
    juce::StreamingSocket silent;
    ASSERT_TRUE (silent.createListener (0, "127.0.0.1"));
    const juce::String stalled[] = { "http://127.0.0.1:" + juce::String (silent.getBoundPort()) + "/",
                                     ReplyServer::get().base ("slow/30000").toString (false) };

    const auto openCheckAndClose = [] (const juce::String* server)
    {
        auto processor = std::make_unique<trv::TravulonProcessor>();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        if (server != nullptr)
        {
            // The editor's own check (of the test program's empty folder) ends
            // first; then the check runs again against the stalled server.
            auto checker = VersionChecker::getInstance();
            ASSERT_TRUE (testing_support::dispatchUntil ([&] { return ! checker->isCheckRunning(); }));
            processor->properties.getUserSettings()->removeValue (lastCheckKey);
            checker->downloadUrl = juce::URL (*server); // moved, as above
            checker->checkServer();
            ASSERT_TRUE (checker->isCheckRunning());
        }
        editor.reset();
        processor.reset();
    };

    // JUCE starts some threads of its own with the first editor.
    openCheckAndClose (nullptr);
    const auto before = countThreads();

    for (int i = 0; i < 6; ++i)
        openCheckAndClose (&stalled[i % 2]);

    // A joined thread leaves the system's list moments after its join; one
    // left behind stays on it until its stalled check ends by itself, so the
    // wait stops short of that instead of at a hang bound.
    for (int slice = 0; slice < 600 && countThreads() > before; ++slice)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_LE (countThreads(), before);
}

#if ! JUCE_WINDOWS
// The last editor closes while the check opens a file address whose version
// file is a pipe that nobody writes: the close returns, and no result comes.
TEST (VersionCheckerOwner, LastOwnerGoingDuringACheckOfAPipeReturns)
{
    testing_support::TemporaryHome home;
    const auto base = home.getFolder().getChildFile ("download");
    ASSERT_TRUE (base.getChildFile ("current").createDirectory());
    ASSERT_EQ (::mkfifo (base.getChildFile ("current/version.json").getFullPathName().toRawUTF8(), 0600), 0);

    auto checker = VersionChecker::getInstance();
    std::weak_ptr<VersionChecker> watched = checker;
    ResultListener listener;
    checker->addChangeListener (&listener);
    checker->downloadUrl = juce::URL (base);
    {
        testing_support::Watchdog dog (5.0, [] { return std::string ("the checker going during a check of a pipe"); });
        checker->checkServer();
        ASSERT_TRUE (checker->isCheckRunning());
        checker.reset();
    }
    EXPECT_TRUE (watched.expired());
    ASSERT_TRUE (testing_support::flushMessages());
    EXPECT_EQ (listener.calls, 0);
}
#endif

TEST (VersionCheckerOwner, OwnerGoingDuringSlowReplyConcurrentlyIsHarmless)
{
    ASSERT_TRUE (ReplyServer::get().isRunning());

    // Another editor keeps the checker and still gets the result.
    auto other = VersionChecker::getInstance();
    ResultListener listener;
    other->addChangeListener (&listener);

    auto store = std::make_unique<SettingsFolder>();
    {
        auto owner = VersionChecker::getInstance();
        owner->properties = store->properties.get();
        owner->currentVersion = { 1, 0, 0 };
        owner->downloadUrl = ReplyServer::get().base ("slow/400");
        owner->checkServer();
        ASSERT_TRUE (owner->isCheckRunning());

        owner->releaseProperties (store->properties.get());
    }
    store.reset(); // the owner's settings go while the reply is on its way

    testing_support::dispatchUntil ([&] { return listener.calls > 0 && ! other->isCheckRunning(); });
    EXPECT_EQ (listener.seenState, VersionChecker::updateAvailable);
    other->removeChangeListener (&listener);

    // With every holder gone the checker goes at once: its check is cancelled
    // and its thread joined, and the late result reaches nobody.
    std::weak_ptr<VersionChecker> watched = other;
    other->downloadUrl = ReplyServer::get().base ("slow/200");
    other->checkServer();
    other.reset();
    EXPECT_TRUE (watched.expired());
    // Time for the reply a check left running would deliver; as above, load
    // can only hide such a fault.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
}
} // namespace
