#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "HostPlugin.h"

#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace
{
// Hosts ignore the X errors that window embedding causes on a display
// without a window manager (asking for the state of a window when nothing
// has defined the window-manager atoms). Xlib's own handler ends the
// program, and JUCE puts a tolerant one in place only in applications of
// its own, not in a console program like this one; the plug-in shares the
// process's handler.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

void tolerateXErrors()
{
    if (auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<XErrorHandler (*) (XErrorHandler)> (dlsym (xlib, "XSetErrorHandler")))
            setHandler (ignoreXError);
}
} // namespace

// JUCE's message manager and GUI support live for the whole run, as they do
// for the plug-in inside a host.
int main (int argc, char** argv)
{
    // The tests of a host that ends its process run this program again as that host.
    if (argc >= 2 && std::strcmp (argv[1], host_testing::exitChildOption) == 0)
    {
        tolerateXErrors();
        return host_testing::runExitChild (argc, argv);
    }

    ::testing::InitGoogleTest (&argc, argv);

    // Editors ask the download server for the newest version; under test they
    // ask a folder that holds no answer, so no test reaches the network.
    const auto noServer = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("travulon-no-download-server");
    ::setenv ("TRAVULON_DOWNLOAD_BASE", (juce::URL (noServer).toString (false) + "/").toRawUTF8(), 0);

    tolerateXErrors();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
