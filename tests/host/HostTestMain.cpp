#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "HostPlugin.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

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

// A child that ends by a broken pipe prints where, as that signal leaves no
// core. One child in thousands was once seen to end so, and nothing it
// writes to was found to close before it.
void tellWhereThePipeBroke (int signal)
{
    static const char heading[] = "exit child: ended by a broken pipe, in\n";
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, heading, sizeof (heading) - 1);
    void* frames[64];
    backtrace_symbols_fd (frames, backtrace (frames, 64), STDERR_FILENO);
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

void reportBrokenPipes()
{
    // The first backtrace loads the unwinder, which must not happen in the
    // handler.
    void* frame[1];
    backtrace (frame, 1);
    std::signal (SIGPIPE, tellWhereThePipeBroke);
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
        reportBrokenPipes();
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
