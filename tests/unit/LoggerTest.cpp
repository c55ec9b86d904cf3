#include <gtest/gtest.h>

#include "services/Logger.h"
#include "LoggerTestSupport.h"
#include "TemporaryHome.h"

#include <atomic>
#include <memory>
#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace
{
using testing_support::getTestLogFolder;
using testing_support::makeTestProductInfo;
using testing_support::readLogMessages;

const juce::String rule = juce::String::repeatedString ("=", 74);

TEST (LoggerFormat, BannerLineIsPaddedToSeventyFourCharacters)
{
    const struct
    {
        juce::String title;
        juce::String expected;
    } cases[] = {
        { "PRODUCT", "==PRODUCT" + juce::String::repeatedString ("=", 65) },
        { "", juce::String::repeatedString ("=", 74) },
        { juce::String::repeatedString ("x", 72), "==" + juce::String::repeatedString ("x", 72) },
        { juce::String::repeatedString ("x", 80), "==" + juce::String::repeatedString ("x", 80) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tsy::Logger::makeBannerLine (c.title), c.expected) << c.title;
}

TEST (LoggerFormat, EntryKeyIsCutToTwentyNineAndPaddedToThirty)
{
    const struct
    {
        juce::String key;
        std::initializer_list<juce::String> values;
        juce::String expected;
    } cases[] = {
        { "Name", { "Travulon" }, "Name                          : Travulon" },
        { juce::String::repeatedString ("k", 40), { "v" }, juce::String::repeatedString ("k", 29) + " : v" },
        { "", { "v" }, juce::String::repeatedString (" ", 30) + ": v" },
        { "Key", {}, "Key                           : " },
        { "CPU", { "a", " ", "b", " [", "3", "]" }, "CPU                           : a b [3]" },
    };
    for (const auto& c : cases)
    {
        const auto entry = tsy::Logger::formatEntry (c.key, c.values, ": ");
        EXPECT_EQ (entry, c.expected) << c.key;
        EXPECT_EQ (entry.indexOf (": "), 30);
    }
}

TEST (LoggerFormat, DeltaFieldChoosesUnitBeforeRounding)
{
    const struct
    {
        double deltaMs;
        const char* expected;
    } cases[] = {
        { 0.0, ".... )" },
        { 0.4, "000ms)" },
        { 12.0, "012ms)" },
        { 999.4, "999ms)" },
        { 999.6, "1000ms)" },
        { 1000.0, "001s )" },
        { 12345.0, "012s )" },
        { 999999.6, "1000s )" },
        { 1000000.0, ".... )" },
        { 5.0e9, ".... )" },
        { -200.0, "000s )" },
        { -3000.0, "-03s )" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tsy::Logger::formatDelta (c.deltaMs), juce::String (c.expected)) << c.deltaMs;
}

TEST (LoggerFormat, FileNameCarriesLocalStartTimeAndPlainMilliseconds)
{
    const struct
    {
        int millisecond;
        const char* expected;
    } cases[] = {
        { 45, "tsy_log_2025-12-09_14-31-13-45.txt" },
        { 0, "tsy_log_2025-12-09_14-31-13-0.txt" },
        { 999, "tsy_log_2025-12-09_14-31-13-999.txt" },
    };
    for (const auto& c : cases)
    {
        const juce::Time start (2025, 11, 9, 14, 31, 13, c.millisecond, true);
        EXPECT_EQ (tsy::Logger::makeLogFileName (start), juce::String (c.expected));
    }
}

const juce::String startOfLog = "|                        ---- START OF LOG ----                          |";

class LoggerFiles : public ::testing::Test
{
protected:
    // Ten files of instances that ended, dated 41 to 50 days back.
    std::vector<juce::File> makeEndedFiles() const
    {
        const auto folder = getTestLogFolder();
        folder.createDirectory();
        std::vector<juce::File> ended;
        for (int i = 0; i < 10; ++i)
        {
            ended.push_back (folder.getChildFile ("tsy_log_ended_" + juce::String (i) + ".txt"));
            EXPECT_TRUE (ended.back().create());
            ended.back().setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (50 - i));
        }
        return ended;
    }

    // 35 loggers of running instances, their files dated older than the
    // ended ones: rotation by date alone would take these first.
    std::vector<std::unique_ptr<tsy::Logger>> startRunningLoggers() const
    {
        std::vector<std::unique_ptr<tsy::Logger>> running;
        for (int i = 0; i < 35; ++i)
        {
            running.push_back (std::make_unique<tsy::Logger> (info, "log"));
            running.back()->getLogFile().setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (100 - i));
        }
        return running;
    }

    static void expectRunningKeptAndEndedGone (const std::vector<std::unique_ptr<tsy::Logger>>& running,
                                               const std::vector<juce::File>& ended)
    {
        // A deleted file would come back with the next line, without its start.
        for (const auto& logger : running)
            EXPECT_TRUE (readLogMessages (logger->getLogFile()).contains (startOfLog)) << logger->getLogFile().getFileName();
        for (const auto& file : ended)
            EXPECT_FALSE (file.exists()) << file.getFileName();
    }

    testing_support::TemporaryHome home;
    const tsy::ProductInfo info = makeTestProductInfo();
};

TEST_F (LoggerFiles, FileHasBannersAndTimeStampedTaggedLines)
{
    juce::File file;
    {
        tsy::Logger logger (info, "log");
        file = logger.getLogFile();
        tsy::Logger::install (logger);

        EXPECT_EQ (file.getParentDirectory(), getTestLogFolder());
        EXPECT_TRUE (std::regex_match (file.getFileName().toStdString(),
                                       std::regex (R"(tsy_log_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{1,3}\.txt)")));

        tsy::Logger::log ("plain", "LOG  ", 1);
        tsy::Logger::log ("tagged", "Fault", 1);
        tsy::Logger::log ("other", "Faulty", 4);
        tsy::Logger::logFault ("Broken");
        juce::Logger::writeToLog ("untagged");
    }

    juce::StringArray lines;
    file.readLines (lines);
    lines.removeEmptyStrings (false);
    ASSERT_FALSE (lines.isEmpty());
    const std::regex stamp (R"(\d\d-\d\d-\d\d\| \d\d:\d\d:\d\d\.\d{3}\| \(\+(\d{3,}ms\)|-?\d{2,}s \)|\.\.\.\. \))\| .*)");
    for (const auto& line : lines)
        EXPECT_TRUE (std::regex_match (line.toStdString(), stamp)) << line;

    const juce::StringArray expected {
        rule,
        "|                        ---- START OF LOG ----                          |",
        rule,
        "",
        "Alpha Beta Gamma Delta Log",
        "",
        "LOG  | plain",
        "Fault!|tagged",
        "Faulty| other",
        "FAULT!|Broken!",
        "untagged",
        "",
        rule,
        "|                        ---- END OF LOG ----                            |",
        rule,
    };
    EXPECT_EQ (readLogMessages (file), expected);
    EXPECT_EQ (expected[1].length(), 74);
    EXPECT_EQ (expected[13].length(), 74);
}

TEST_F (LoggerFiles, RotationKeepsTwentyNineEarlierFilesAndSkipsFutureDates)
{
    const struct
    {
        int earlierFiles;
        int deleted;
    } cases[] = { { 0, 0 }, { 29, 0 }, { 30, 1 }, { 40, 11 } };

    const auto folder = getTestLogFolder();
    const auto now = juce::Time::getCurrentTime();
    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        folder.createDirectory();
        std::vector<juce::File> files;
        for (int i = 0; i < c.earlierFiles; ++i)
        {
            // File 0 is dated in the future, the others from the oldest (1) on.
            auto file = folder.getChildFile ("tsy_log_old_" + juce::String (i).paddedLeft ('0', 2) + ".txt");
            file.create();
            file.setLastModificationTime (i == 0 ? now + juce::RelativeTime::hours (1)
                                                 : now - juce::RelativeTime::days (100 - i));
            files.push_back (file);
        }
        folder.getChildFile ("notes.txt").create();
        folder.getChildFile ("tsy_log_folder.txt").createDirectory();

        const tsy::Logger logger (info, "log");

        for (int i = 0; i < c.earlierFiles; ++i)
            EXPECT_EQ (files[(size_t) i].existsAsFile(), i == 0 || i > c.deleted)
                << c.earlierFiles << " files, file " << i;
        EXPECT_TRUE (folder.getChildFile ("notes.txt").existsAsFile());
        EXPECT_TRUE (folder.getChildFile ("tsy_log_folder.txt").isDirectory());
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "tsy_log*.txt").size(),
                   c.earlierFiles - c.deleted + 1);
    }
}

// Many instances in one session: a running instance's file stays however old
// it looks, the files of instances that ended go first, and once the
// instances end the bound holds again.
TEST_F (LoggerFiles, RotationSparesTheFilesOfLiveLoggers)
{
    const auto folder = getTestLogFolder();
    const auto ended = makeEndedFiles();
    auto running = startRunningLoggers();
    expectRunningKeptAndEndedGone (running, ended);

    running.clear();
    const tsy::Logger next (info, "log");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "tsy_log*.txt").size(), tsy::Logger::maxLogFiles);
}

// This test program run again as a second process with a logger of its own:
// a plug-in scanner, or an instance that its host runs in a process of its own.
class SecondProcessLogger
{
public:
    explicit SecondProcessLogger (const char* mode)
    {
        const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        if (! process.start (juce::StringArray { program, testing_support::secondLoggerOption, mode },
                             juce::ChildProcess::wantStdOut))
            return;

        // Its first line comes once its logger has started; an end of output
        // before that means it failed.
        juce::String line;
        char c = 0;
        while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
            line += c;
        if (juce::File::isAbsolutePath (line))
            logFile = juce::File (line);
    }

    // The hang bound only: the process ends by itself right after its logger.
    bool endsWell() { return process.waitForProcessToFinish (60000) && process.getExitCode() == 0; }

    // Ends it as a crash would, leaving its file behind.
    bool kill() { return process.kill() && process.waitForProcessToFinish (60000); }

    juce::File logFile;

private:
    juce::ChildProcess process;
};

// Loggers of one folder in several processes: a scanner started while many
// instances run in a host keeps their files, though they look older than
// any other; so does this process for the file of a logger running in
// another one. The file of a process that ended, even by a crash, goes.
TEST_F (LoggerFiles, RotationInAnyProcessSparesLiveFilesOfOthersAndTakesThoseOfEndedOnes)
{
    const auto folder = getTestLogFolder();
    const auto ended = makeEndedFiles();
    auto running = startRunningLoggers();

    SecondProcessLogger scanner ("rotate");
    ASSERT_TRUE (scanner.logFile.existsAsFile());
    ASSERT_TRUE (scanner.endsWell());
    expectRunningKeptAndEndedGone (running, ended);
    // Every file free to go went; the live ones stay beyond the bound.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "tsy_log*.txt").size(), 35 + 1);

    // Held by a live process and dated oldest of all, the file stays through
    // this process's rotation; once that process is killed, it goes first.
    SecondProcessLogger crashing ("hold");
    ASSERT_TRUE (crashing.logFile.existsAsFile());
    crashing.logFile.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (200));
    {
        const tsy::Logger meanwhile (info, "log");
    }
    EXPECT_TRUE (readLogMessages (crashing.logFile).contains (startOfLog));

    ASSERT_TRUE (crashing.kill());
    running.clear();
    const tsy::Logger next (info, "log");
    EXPECT_FALSE (crashing.logFile.exists());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "tsy_log*.txt").size(), tsy::Logger::maxLogFiles);
}

TEST_F (LoggerFiles, LoggersStartedInTheSameMillisecondGetDistinctFiles)
{
    // Files of loggers started in each of the next three seconds, dated ahead
    // so that rotation leaves them: whatever millisecond the new loggers start
    // in, their own names are taken, as by a logger of another instance.
    const auto folder = getTestLogFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto start = juce::Time::getCurrentTime();
    const auto ahead = start + juce::RelativeTime::hours (1);
    for (int ms = 0; ms < 3000; ++ms)
    {
        auto file = folder.getChildFile (tsy::Logger::makeLogFileName (start + juce::RelativeTime::milliseconds (ms)));
        ASSERT_TRUE (file.create());
        file.setLastModificationTime (ahead);
    }

    const tsy::Logger first (info, "log");
    const tsy::Logger second (info, "log");
    EXPECT_NE (first.getLogFile(), second.getLogFile());
    for (const auto* logger : { &first, &second })
    {
        const auto name = logger->getLogFile().getFileName();
        ASSERT_TRUE (name.endsWith (")" ".txt")) << name;
        const auto taken = folder.getChildFile (name.upToLastOccurrenceOf ("(", false, false) + ".txt");
        EXPECT_TRUE (taken.existsAsFile()) << name;
        EXPECT_EQ (taken.getSize(), 0) << "the other logger's file is left as it was";
    }
}

// Instances that a host loads together start their loggers at once, on
// several threads or in several processes: each must still write a file of
// its own, or their lines interleave in one.
TEST_F (LoggerFiles, LoggersStartedAtOnceOnManyThreadsGetDistinctFiles)
{
    constexpr int count = 8;
    for (int round = 0; round < 20; ++round)
    {
        std::vector<std::unique_ptr<tsy::Logger>> loggers (count);
        std::atomic<int> waiting { count };
        std::vector<std::thread> threads;
        for (int t = 0; t < count; ++t)
            threads.emplace_back ([&, t] {
                --waiting;
                while (waiting.load() > 0)
                    std::this_thread::yield();
                loggers[(size_t) t] = std::make_unique<tsy::Logger> (info, "log");
            });
        for (auto& thread : threads)
            thread.join();

        std::set<juce::String> names;
        for (const auto& logger : loggers)
        {
            names.insert (logger->getLogFile().getFullPathName());
            const auto lines = juce::StringArray::fromLines (logger->getLogFile().loadFileAsString());
            EXPECT_EQ (lines.size(), juce::StringArray::fromLines (loggers[0]->getLogFile().loadFileAsString()).size())
                << "one start of log per file: " << logger->getLogFile().getFileName();
        }
        ASSERT_EQ (names.size(), (size_t) count) << "round " << round;
    }
}

TEST_F (LoggerFiles, UncreatableFolderLeavesAValidLoggerThatDropsLines)
{
    // A file where the product folder belongs makes the log folder impossible to create.
    ASSERT_TRUE (getTestLogFolder().getParentDirectory().create().wasOk());
    {
        tsy::Logger logger (info, "log");
        tsy::Logger::install (logger);
        tsy::Logger::logFault ("nowhere to go");
        EXPECT_FALSE (logger.getLogFile().exists());
    }
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
}

TEST_F (LoggerFiles, OlderLoggerTakesOverWhenTheCurrentOneIsDestroyed)
{
    auto older = std::make_unique<tsy::Logger> (info, "log");
    tsy::Logger::install (*older);
    auto newer = std::make_unique<tsy::Logger> (info, "log");
    tsy::Logger::install (*newer);
    const auto olderFile = older->getLogFile();
    const auto newerFile = newer->getLogFile();

    tsy::Logger::logFault ("to newer");
    newer.reset();
    tsy::Logger::logFault ("to older");
    juce::Logger::writeToLog ("also to older");

    // A logger that is not current leaves the current one in place.
    auto third = std::make_unique<tsy::Logger> (info, "log");
    tsy::Logger::install (*third);
    tsy::Logger::install (*older);
    third.reset();
    tsy::Logger::logFault ("still to older");

    older.reset();
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
    tsy::Logger::logFault ("to the debugger output");

    const auto olderLines = readLogMessages (olderFile);
    const auto newerLines = readLogMessages (newerFile);
    EXPECT_TRUE (newerLines.contains ("FAULT!|to newer!"));
    EXPECT_FALSE (newerLines.contains ("FAULT!|to older!"));
    EXPECT_TRUE (olderLines.contains ("FAULT!|to older!"));
    EXPECT_TRUE (olderLines.contains ("also to older"));
    EXPECT_TRUE (olderLines.contains ("FAULT!|still to older!"));
    EXPECT_FALSE (olderLines.contains ("FAULT!|to the debugger output!"));
    EXPECT_EQ (olderLines[olderLines.size() - 1], rule);
}

TEST_F (LoggerFiles, ThreadsLogWhileLoggersComeAndGo)
{
    std::atomic<bool> running { true };
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back ([&running, t] {
            for (int i = 0; running.load(); ++i)
                if (i % 2 == 0)
                    tsy::Logger::logFault ("thread " + juce::String (t));
                else
                    tsy::Logger::log ("thread " + juce::String (t), "LOG  ", 1);
        });

    std::vector<juce::File> files;
    {
        auto first = std::make_unique<tsy::Logger> (info, "log");
        tsy::Logger::install (*first);
        files.push_back (first->getLogFile());
        for (int round = 0; round < 20; ++round)
        {
            auto next = std::make_unique<tsy::Logger> (info, "log");
            tsy::Logger::install (*next);
            files.push_back (next->getLogFile());
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            if (round % 2 == 0)
                first.swap (next); // destroys the older one of the two
        }
    }
    running = false;
    for (auto& writer : writers)
        writer.join();

    // No line lands after a file's end banner, and every line is whole.
    for (const auto& file : files)
    {
        if (! file.existsAsFile())
            continue; // removed by the rotation
        const auto lines = readLogMessages (file);
        ASSERT_GE (lines.size(), 4) << file.getFullPathName();
        EXPECT_EQ (lines[lines.size() - 2], "|                        ---- END OF LOG ----                            |");
        for (const auto& line : lines)
            EXPECT_TRUE (line.isEmpty() || line.startsWith ("=") || line.startsWith ("|") || line.endsWith (" Log")
                         || std::regex_match (line.toStdString(), std::regex (R"((FAULT!\|thread \d!|LOG  \| thread \d))")))
                << line;
    }
}
} // namespace
