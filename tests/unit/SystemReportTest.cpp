/*
 * Checks the text of the system report at three levels: the system section alone, the display
 * section built from made-up displays, and the whole report both in memory and as written to log
 * files. Report lines are either titles padded with equals signs or rows with a 30-column key, a
 * colon and a space, then the value. The helpers split lines by those columns, so a change of the
 * column widths breaks nearly all the checks here. Values that depend on the machine are matched
 * by pattern, while keys, titles and their order are compared exactly.
 */
#include <gtest/gtest.h>

#include "services/SystemReport.h"
#include "LoggerTestSupport.h"
#include "TemporaryHome.h"

#include <regex>

namespace
{
using testing_support::makeTestProductInfo;
using testing_support::readLogMessages;

juce::String keyOf (const juce::String& row)
{
    return row.substring (0, 30).trimEnd();
}

// The value begins after the 30 key columns and the two-character separator.
juce::String valueOf (const juce::String& row)
{
    return row.substring (32);
}

bool isRow (const juce::String& line)
{
    return line.length() >= 32 && line.substring (30, 32) == ": ";
}

// Reduces lines to what is the same on different machines. Titles lose their trailing equals signs
// but keep the leading pair, so "==CPU=====" becomes "==CPU".
juce::StringArray keysAndTitles (const std::vector<juce::String>& lines)
{
    juce::StringArray result;
    for (const auto& line : lines)
        result.add (isRow (line) ? keyOf (line) : line.trimCharactersAtEnd ("="));
    return result;
}

// Value-initialised first, so that the fields not set here are not left indeterminate.
juce::Displays::Display makeDisplay (bool isMain, juce::Rectangle<int> area, double dpi, double scale)
{
    juce::Displays::Display display {};
    display.isMain = isMain;
    display.totalArea = area;
    display.userArea = area;
    display.dpi = dpi;
    display.scale = scale;
    return display;
}

TEST (SystemReport, SystemInfoHasItsSectionsInOrder)
{
    const auto lines = tsy::Logger::addSystemInfo();
    const juce::StringArray expected { "==SYSTEM", "System up-time", "Computer/OS", "Memory size", "Manufacturer",
                                       "User region/language", "Display language", "==CPU", "CPU", "CPU features" };
    EXPECT_EQ (keysAndTitles (lines), expected);

    for (const auto& line : lines)
    {
        if (line.startsWith ("=="))
            EXPECT_EQ (line.length(), 74) << line;
        else
            EXPECT_TRUE (isRow (line)) << line;
    }

    EXPECT_TRUE (valueOf (lines[1]).isNotEmpty());
    EXPECT_TRUE (valueOf (lines[2]).contains (" running ") && valueOf (lines[2]).endsWith ("x64")) << lines[2];
    EXPECT_TRUE (std::regex_match (valueOf (lines[3]).toStdString(), std::regex (R"(\d+ MB)"))) << lines[3];
    EXPECT_TRUE (std::regex_match (valueOf (lines[8]).toStdString(),
                                   std::regex (R"(.* \[-?\d+ MHz\], cores \(logical/physical\) \d+/\d+)")))
        << lines[8];
    // Each feature brings its own leading space, and the outer repetition also accepts an empty
    // value, for a processor with none of these features.
    EXPECT_TRUE (std::regex_match (valueOf (lines[9]).toStdString(),
                                   std::regex (R"(( (MMX|SSE|SSE2|SSE3|SSSE3|SSE41|SSE42|3DNow|AVX|AVX2|AVX512[A-Z]+|Neon))*)")))
        << lines[9];
}

TEST (SystemReport, DisplayHeadersAreNumberedAndMarkTheMainDisplay)
{
    // Ten displays take the numbering to two digits, and the main one comes second, so the mark
    // cannot simply follow the first position. At four lines each they make 40 lines, with the
    // tenth header at index 9 * 4 = 36.
    juce::Array<juce::Displays::Display> displays;
    displays.add (makeDisplay (false, { 1920, 0, 1280, 1024 }, 96.0, 1.0));
    displays.add (makeDisplay (true, { 0, 0, 1920, 1080 }, 144.0, 1.5));
    for (int i = 0; i < 8; ++i)
        displays.add (makeDisplay (false, { 0, 0, 800, 600 }, 72.0, 1.0));

    const auto lines = trv::makeDisplayReport (displays);
    ASSERT_EQ (lines.size(), 40u);

    // The run of equals signs has a fixed length: 10 characters of title, 58 and 6 make 74, so the
    // two-digit "==DISPLAY10" makes its header one longer.
    const auto equals58 = juce::String::repeatedString ("=", 58);
    EXPECT_EQ (lines[0], "==DISPLAY1" + equals58 + "======");
    EXPECT_EQ (lines[4], "==DISPLAY2" + equals58 + "MAIN==");
    EXPECT_EQ (lines[4].length(), 74);
    EXPECT_EQ (lines[36], "==DISPLAY10" + equals58 + "======");
    EXPECT_EQ (lines[36].length(), 75);

    const juce::StringArray rows { lines[5], lines[6], lines[7] };
    const juce::StringArray expected { "Total area                    : 0 0 1920 1080",
                                       "DPI                           : " + juce::String (144.0) + " DPI",
                                       "Scale                         : " + juce::String (1.5) };
    EXPECT_EQ (rows, expected);

    EXPECT_TRUE (trv::makeDisplayReport ({}).empty());
}

TEST (SystemReport, ReportRunsFromProductToOrientation)
{
    const auto lines = trv::makeSystemReport (makeTestProductInfo());
    // Sixteen lines are there without any display: 5 for the product, 10 for system and CPU, and
    // the orientation. The check also keeps the unsigned subtraction below from wrapping.
    ASSERT_GE (lines.size(), 16u);

    auto titles = keysAndTitles (lines);
    // The display section depends on the machine: check its form, then drop it.
    const auto displayCount = lines.size() - 16;
    // With whole groups of four, i + 3 stays inside the display section; without displays the loop
    // does not run.
    ASSERT_EQ (displayCount % 4, 0u);
    for (size_t i = 15; i < lines.size() - 1; i += 4)
    {
        EXPECT_TRUE (std::regex_match (lines[i].toStdString(), std::regex (R"(==DISPLAY\d+={58}(MAIN==|======))"))) << lines[i];
        EXPECT_EQ (keyOf (lines[i + 1]), "Total area");
        EXPECT_EQ (keyOf (lines[i + 2]), "DPI");
        EXPECT_EQ (keyOf (lines[i + 3]), "Scale");
    }
    titles.removeRange (15, (int) displayCount);

    const juce::StringArray expected { "==PRODUCT", "Name", "Version", "Build hash/date", "Host",
                                       "==SYSTEM", "System up-time", "Computer/OS", "Memory size", "Manufacturer",
                                       "User region/language", "Display language", "==CPU", "CPU", "CPU features",
                                       "Orientation" };
    EXPECT_EQ (titles, expected);

    EXPECT_EQ (valueOf (lines[1]), "Gamma Delta");
    EXPECT_EQ (valueOf (lines[2]), "1.2.3");
    // The value opens with the separator, so the hash before it is empty here, and something must
    // follow it.
    EXPECT_TRUE (valueOf (lines[3]).startsWith (" - ") && valueOf (lines[3]).length() > 3) << lines[3];
    EXPECT_EQ (valueOf (lines[4]), "Unknown");
    EXPECT_EQ (valueOf (lines.back()), "Upright");
}

TEST (SystemReport, EachStartWritesACompleteReportIntoItsOwnFile)
{
    // Declared before the logger, so the folder is removed only after the logger inside it is
    // gone.
    testing_support::TemporaryHome home;
    const auto info = makeTestProductInfo();
    std::unique_ptr<tsy::Logger> logger;

    trv::startLogWithReport (logger, info);
    ASSERT_NE (logger, nullptr);
    const auto firstFile = logger->getLogFile();

    // Starting again through the same pointer replaces the first logger, so the fault logged next
    // must appear in the second file alone.
    trv::startLogWithReport (logger, info);
    const auto secondFile = logger->getLogFile();
    EXPECT_NE (firstFile, secondFile);
    tsy::Logger::logFault ("after the report");
    // Ends the second log before the files are read; both must carry the closing banner checked
    // below.
    logger.reset();

    const auto expectedReport = trv::makeSystemReport (info);
    for (const auto& file : { firstFile, secondFile })
    {
        const auto lines = readLogMessages (file);
        const int firstReportLine = 6; // after the start banner
        ASSERT_GT (lines.size(), firstReportLine + (int) expectedReport.size()) << file.getFullPathName();
        EXPECT_EQ (lines[firstReportLine], "LOG  | ==PRODUCT" + juce::String::repeatedString ("=", 65));
        for (size_t i = 0; i < expectedReport.size(); ++i)
        {
            const auto& line = lines[firstReportLine + (int) i];
            EXPECT_TRUE (line.startsWith ("LOG  | "));
            // Values such as the up-time move on; the keys and titles stay.
            EXPECT_EQ (line.substring (7, 37), expectedReport[i].substring (0, 30));
        }
        EXPECT_EQ (lines[firstReportLine + (int) expectedReport.size()], "LOG  | Initialising Gamma Delta...");
        EXPECT_EQ (lines[lines.size() - 2], "|                        ---- END OF LOG ----                            |");
    }
    EXPECT_TRUE (readLogMessages (secondFile).contains ("FAULT!|after the report!"));
    EXPECT_FALSE (readLogMessages (firstFile).contains ("FAULT!|after the report!"));
}
} // namespace
