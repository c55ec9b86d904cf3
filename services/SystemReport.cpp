#include "services/SystemReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

#if JUCE_LINUX
    #include <langinfo.h>
    #include <locale.h>
#endif

namespace
{
// Every row of the report is a key/value row with the separator ": ".
juce::String row (const juce::String& key, std::initializer_list<juce::String> values)
{
    return tsy::Logger::formatEntry (key, values, ": ");
}
} // namespace

namespace tsy
{
namespace
{
juce::String cpuFeatures()
{
    using S = juce::SystemStats;
    const std::pair<bool, const char*> features[] = {
        { S::hasMMX(), " MMX" },           { S::hasSSE(), " SSE" },
        { S::hasSSE2(), " SSE2" },         { S::hasSSE3(), " SSE3" },
        { S::hasSSSE3(), " SSSE3" },       { S::hasSSE41(), " SSE41" },
        { S::hasSSE42(), " SSE42" },       { S::has3DNow(), " 3DNow" },
        { S::hasAVX(), " AVX" },           { S::hasAVX2(), " AVX2" },
        { S::hasAVX512F(), " AVX512F" },   { S::hasAVX512BW(), " AVX512BW" },
        { S::hasAVX512CD(), " AVX512CD" }, { S::hasAVX512DQ(), " AVX512DQ" },
        { S::hasAVX512ER(), " AVX512ER" }, { S::hasAVX512IFMA(), " AVX512IFMA" },
        { S::hasAVX512PF(), " AVX512PF" }, { S::hasAVX512VBMI(), " AVX512VBMI" },
        { S::hasAVX512VL(), " AVX512VL" }, { S::hasAVX512VPOPCNTDQ(), " AVX512VPOPCNTDQ" },
        { S::hasNeon(), " Neon" },
    };

    juce::String text;
    for (const auto& [present, name] : features)
        if (present)
            text += name;
    return text;
}

#if JUCE_LINUX
// An item of the locale that the environment names (LC_ALL, then the item's
// own category, then LANG), read as JUCE's SystemStats reads it. JUCE switches
// the whole process to that locale with setlocale to read it, which changes
// every thread's number formatting meanwhile, leaves the process in it after
// and frees locale names that a second thread doing the same still reads.
// Opened on its own, the environment's locale changes nothing of the
// process's, on any number of threads at once.
//
// The C library shares the locale data it loads between the threads that open
// it, under a lock of its own that the thread sanitizer does not see; the
// instances that threads make together open it one at a time, so that what one
// frees and another loads is ordered where the sanitizer can tell.
juce::String environmentLocaleItem (nl_item item)
{
    static std::mutex opening;
    const std::scoped_lock lock (opening);
    if (const auto environment = newlocale (LC_ALL_MASK, "", locale_t {}))
    {
        const auto text = juce::String::fromUTF8 (nl_langinfo_l (item, environment));
        freelocale (environment);
        return text;
    }
    // A locale the environment names but the system lacks: JUCE then reads
    // the current one.
    return juce::String::fromUTF8 (nl_langinfo (item));
}

juce::String userRegion() { return environmentLocaleItem (_NL_ADDRESS_COUNTRY_AB2); }
juce::String userLanguage() { return environmentLocaleItem (_NL_ADDRESS_LANG_AB); }
#else
juce::String userRegion() { return juce::SystemStats::getUserRegion(); }
juce::String userLanguage() { return juce::SystemStats::getUserLanguage(); }
#endif

// Language, then "-" and the region where there is one.
juce::String displayLanguage (const juce::String& language, const juce::String& region)
{
    return region.isEmpty() ? language : language + "-" + region;
}
} // namespace

std::vector<juce::String> Logger::addSystemInfo()
{
    using S = juce::SystemStats;
    const auto region = userRegion();
    const auto language = userLanguage();
    // The 32-bit millisecond counter wraps after 49.7 days; the high-resolution
    // counter runs on a 64-bit tick count since start-up.
    const auto upTime = juce::RelativeTime::milliseconds (static_cast<juce::int64> (juce::Time::getMillisecondCounterHiRes()));

    return {
        makeBannerLine ("SYSTEM"),
        row ("System up-time", { upTime.getDescription ("0") }),
        row ("Computer/OS", { S::getDeviceDescription(), " running ", S::getOperatingSystemName(), "x64" }),
        row ("Memory size", { juce::String (S::getMemorySizeInMegabytes()), " MB" }),
        row ("Manufacturer", { S::getDeviceManufacturer() }),
        row ("User region/language", { region, "/", language }),
        row ("Display language", { displayLanguage (language, region) }),
        makeBannerLine ("CPU"),
        row ("CPU", { S::getCpuVendor(), " ", S::getCpuModel(), " [", juce::String (S::getCpuSpeedInMegahertz()),
                      " MHz], cores (logical/physical) ", juce::String (S::getNumCpus()), "/",
                      juce::String (S::getNumPhysicalCpus()) }),
        row ("CPU features", { cpuFeatures() }),
    };
}
} // namespace tsy

namespace trv
{
namespace
{
// This build carries no revision hash.
constexpr const char* buildHash = "";

juce::String describe (juce::Desktop::DisplayOrientation orientation)
{
    switch (orientation)
    {
        case juce::Desktop::upsideDown: return "Upside down";
        case juce::Desktop::rotatedClockwise: return "Rotated clockwise";
        case juce::Desktop::rotatedAntiClockwise: return "Rotated anti-clockwise";
        case juce::Desktop::upright:
        case juce::Desktop::allOrientations:
        default: return "Upright";
    }
}
} // namespace

std::vector<juce::String> makeDisplayReport (const juce::Array<juce::Displays::Display>& displays)
{
    std::vector<juce::String> lines;
    int number = 0;
    for (const auto& display : displays)
    {
        lines.push_back ("==DISPLAY" + juce::String (++number) + juce::String::repeatedString ("=", 58)
                         + (display.isMain ? "MAIN==" : "======"));
        lines.push_back (row ("Total area", { display.totalArea.toString() }));
        lines.push_back (row ("DPI", { juce::String (display.dpi), " DPI" }));
        lines.push_back (row ("Scale", { juce::String (display.scale) }));
    }
    return lines;
}

std::vector<juce::String> makeSystemReport (const tsy::ProductInfo& info)
{
    std::vector<juce::String> lines {
        tsy::Logger::makeBannerLine ("PRODUCT"),
        row ("Name", { tsy::ProductInfo::text (info.productName) }),
        row ("Version", { tsy::ProductInfo::text (info.version) }),
        row ("Build hash/date", { buildHash, " - ", juce::Time::getCompilationDate().toString (true, true) }),
        row ("Host", { juce::PluginHostType().getHostDescription() }),
    };

    const auto system = tsy::Logger::addSystemInfo();
    lines.insert (lines.end(), system.begin(), system.end());

    {
        // JUCE makes the desktop and its list of displays on first use without
        // a lock of its own; instances are built on several threads at once.
        static std::mutex desktopFirstUse;
        const std::scoped_lock lock (desktopFirstUse);
        auto& desktop = juce::Desktop::getInstance();
        const auto displays = makeDisplayReport (desktop.getDisplays().displays);
        lines.insert (lines.end(), displays.begin(), displays.end());

        lines.push_back (row ("Orientation", { describe (desktop.getCurrentOrientation()) }));
    }
    return lines;
}

void startLogWithReport (std::unique_ptr<tsy::Logger>& logger, const tsy::ProductInfo& info)
{
    logger.reset();
    logger = std::make_unique<tsy::Logger> (info, "log");
    tsy::Logger::install (*logger);

    for (const auto& line : makeSystemReport (info))
        tsy::Logger::log (line, tsy::Logger::ordinaryTag, 1);

    tsy::Logger::log ("Initialising " + tsy::ProductInfo::text (info.productName) + "...", tsy::Logger::ordinaryTag, 1);
}
} // namespace trv
