#pragma once

#include <juce_core/juce_core.h>

#include "services/Logger.h"
#include "services/ProductInfo.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace testing_support
{
inline tsy::ProductInfo makeTestProductInfo()
{
    tsy::ProductInfo info;
    info.productName = "Gamma Delta";
    info.version = "1.2.3";
    info.companyName = "Alpha Beta";
    return info;
}

// The log folder of makeTestProductInfo below the current HOME.
inline juce::File getTestLogFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Alpha_Beta/Gamma_Delta/log");
}

// A file's lines with the time stamp and the delta field removed.
inline juce::StringArray readLogMessages (const juce::File& file)
{
    juce::StringArray lines;
    file.readLines (lines);
    lines.removeEmptyStrings (false); // readLines leaves one empty entry after the final line break
    juce::StringArray messages;
    for (const auto& line : lines)
        messages.add (line.fromFirstOccurrenceOf (")| ", false, false));
    return messages;
}

// The option that makes the test program a second process with a logger of
// its own (see runSecondLogger), for the tests of log rotation across processes.
inline constexpr const char* secondLoggerOption = "--second-logger";

// The second process's part. It inherits HOME, so its logger starts in the
// test's log folder and rotates it. It prints the path of its log file, then
// either ends ("rotate") or keeps its logger until it is killed or the test
// program ends ("hold"; ten minutes at the most).
inline int runSecondLogger (const juce::String& mode)
{
    const auto parent = ::getppid();
    tsy::Logger logger (makeTestProductInfo(), "log");
    std::printf ("%s\n", logger.getLogFile().getFullPathName().toRawUTF8());
    std::fflush (stdout);
    for (int slice = 0; mode == "hold" && slice < 12000 && ::getppid() == parent; ++slice)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    return 0;
}
} // namespace testing_support
