#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace testing_support
{
// Points HOME at a fresh empty folder for the lifetime of the object, so that
// the user's application-data and documents roots lie inside it, and removes
// the folder afterwards.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        if (const char* home = std::getenv ("HOME"))
        {
            hadHome = true;
            previousHome = home;
        }
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (hadHome)
            ::setenv ("HOME", previousHome.c_str(), 1);
        else
            ::unsetenv ("HOME");
        folder.deleteRecursively();
    }

    const juce::File& getFolder() const noexcept { return folder; }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

private:
    // CTest runs test processes in parallel: a name that is merely free now
    // could be taken by another process before it is created, so each folder
    // carries a unique suffix.
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("travulon-home-" + juce::Uuid().toString()) };
    bool hadHome = false;
    std::string previousHome;
};
} // namespace testing_support
